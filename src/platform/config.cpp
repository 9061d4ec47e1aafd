#include "config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

std::variant<QUrl, QString> validateServerUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return u"服务器地址无效：%1（应为绝对 https 地址，例如 https://127.0.0.1:8443）"_s.arg(text);
    if (url.scheme().compare("https"_L1, Qt::CaseInsensitive) != 0)
        return u"服务器地址必须使用 https：%1"_s.arg(text);
    if (!(url.path().isEmpty() || url.path() == "/"_L1) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return u"服务器地址不能带路径、查询、片段或用户信息：%1"_s.arg(text);
    QUrl normalised = url;
    normalised.setPath(QString());
    return normalised;
}

std::variant<AppConfig, QString> readConfig(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QCommandLineParser parser;
    const QCommandLineOption server(u"server"_s, u"后端服务器地址"_s, u"URL"_s);
    const QCommandLineOption caFile(u"ca-file"_s, u"额外信任的 CA 证书（PEM）"_s, u"PATH"_s);
    const QCommandLineOption background(
        u"background"_s, QCoreApplication::translate("Config", "不打开窗口，在后台检查到馆提醒"));
    parser.addOption(server);
    parser.addOption(caFile);
    parser.addOption(background);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options (-platform, -style …) are consumed by QGuiApplication before this.
    if (!parser.parse(arguments))
        return parser.errorText();
    // Both print to standard output and end the process, as command-line tools do.
    if (parser.isSet(version))
        parser.showVersion();
    if (parser.isSet(help))
        parser.showHelp();

    AppConfig config;
    const QString serverText = parser.isSet(server)      ? parser.value(server)
        : environment.contains(u"LENDWISE_SERVER_URL"_s) ? environment.value(u"LENDWISE_SERVER_URL"_s)
                                                         : QString::fromLatin1(kDefaultServerUrl);
    auto url = validateServerUrl(serverText);
    if (auto *error = std::get_if<QString>(&url))
        return *error;
    config.serverUrl = std::get<QUrl>(url);

    config.background = parser.isSet(background);
    config.caFile = parser.isSet(caFile) ? parser.value(caFile) : environment.value(u"LENDWISE_CA_FILE"_s);

    const QString homepage = environment.value(u"LENDWISE_HOMEPAGE_URL"_s);
    const QUrl homepageUrl(homepage, QUrl::StrictMode);
    config.homepageUrl = !homepage.isEmpty() && homepageUrl.isValid() && !homepageUrl.isRelative()
        ? homepageUrl
        : QUrl(QString::fromLatin1(kDefaultHomepageUrl));
    for (const QString &argument : parser.positionalArguments())
        config.uris.append(QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile).toString());
    return config;
}
