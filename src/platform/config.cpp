/*
 * Works out the start-up settings from the arguments, the environment and the saved address,
 * giving either a complete AppConfig or one error text. readConfig parses the options first, so
 * help and version end the process before any address is looked at. It then picks one server
 * address by precedence and puts it through validateServerUrl, which also decides whether a saved
 * address is used at all. helpText lays out the same option list that readConfig registers.
 */
#include "config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

// The order of the checks decides which message is given: localhost:8443 parses as a scheme
// without a host and gets the first, an http address with a host the second. A port is allowed. A
// lone slash is accepted and then dropped, so an address with and without it gives the same URL.
std::variant<QUrl, QString> validateServerUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QCoreApplication::translate("Config",
                                           "服务器地址无效：%1（应为绝对 https 地址，例如 https://127.0.0.1:8443）")
            .arg(text);
    if (url.scheme().compare("https"_L1, Qt::CaseInsensitive) != 0)
        return QCoreApplication::translate("Config", "服务器地址必须使用 https：%1").arg(text);
    if (!(url.path().isEmpty() || url.path() == "/"_L1) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return QCoreApplication::translate("Config", "服务器地址不能带路径、查询、片段或用户信息：%1").arg(text);
    QUrl normalised = url;
    normalised.setPath(QString());
    return normalised;
}

// The first pass builds the left column and finds its widest entry, the second pads each to that
// width plus two. With readConfig's options the widest is --ca-file at 18 characters, so
// descriptions start after 20.
QString helpText(const QList<QCommandLineOption> &options)
{
    QStringList heads;
    qsizetype width = 0;
    for (const QCommandLineOption &option : options) {
        QStringList names;
        for (const QString &name : option.names())
            names.append((name.size() == 1 ? u"-"_s : u"--"_s) + name);
        QString head = u"  "_s + names.join(u", "_s);
        if (!option.valueName().isEmpty())
            head += u" <"_s + option.valueName() + u'>';
        width = std::max(width, head.size());
        heads.append(head);
    }
    QString text = QCoreApplication::translate("Config", "用法：lendwise [选项] [URI…]") + u"\n"_s
        + QCoreApplication::translate("Config", "一本书，附近哪里能借？") + u"\n\n"_s
        + QCoreApplication::translate("Config", "选项：") + u'\n';
    for (qsizetype i = 0; i < options.size(); ++i)
        text += heads[i].leftJustified(width + 2) + options[i].description() + u'\n';
    return text;
}

std::variant<AppConfig, QString> readConfig(const QStringList &arguments, const QProcessEnvironment &environment,
                                            const QString &savedServerUrl)
{
    QCommandLineParser parser;
    const QCommandLineOption server(
        u"server"_s,
        QCoreApplication::translate("Config", "后端服务器地址（优先于 LENDWISE_SERVER_URL 和偏好设置）"), u"URL"_s);
    const QCommandLineOption caFile(u"ca-file"_s, QCoreApplication::translate("Config", "额外信任的 CA 证书（PEM）"),
                                    u"PATH"_s);
    // Our own help and version options rather than Qt's, whose descriptions and headings are
    // English: the help is in one language.
    const QCommandLineOption help({u"h"_s, u"help"_s}, QCoreApplication::translate("Config", "显示本帮助并退出"));
    const QCommandLineOption version({u"v"_s, u"version"_s},
                                     QCoreApplication::translate("Config", "显示版本并退出"));
    const QCommandLineOption background(
        u"background"_s, QCoreApplication::translate("Config", "不打开窗口，在后台检查到馆提醒"));
    const QList<QCommandLineOption> options{server, caFile, background, help, version};
    parser.addOptions(options);
    // Qt's own options (-platform, -style …) are consumed by QGuiApplication before this.
    if (!parser.parse(arguments))
        return parser.errorText();
    // Both print to standard output and end the process, as command-line tools do.
    if (parser.isSet(version))
        parser.showVersion();
    if (parser.isSet(help)) {
        std::fputs(helpText(options).toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }

    AppConfig config;
    QString serverText = QString::fromLatin1(kDefaultServerUrl);
    // The first source present wins, and a bad option or variable, even an empty variable, is
    // returned as an error below instead of falling through. The saved address is checked before
    // it is chosen, so a bad one leaves the default in place.
    if (parser.isSet(server)) {
        serverText = parser.value(server);
        config.serverUrlSource = ServerUrlSource::CommandLine;
    } else if (environment.contains(u"LENDWISE_SERVER_URL"_s)) {
        serverText = environment.value(u"LENDWISE_SERVER_URL"_s);
        config.serverUrlSource = ServerUrlSource::Environment;
    } else if (!savedServerUrl.isEmpty() && std::holds_alternative<QUrl>(validateServerUrl(savedServerUrl))) {
        serverText = savedServerUrl;
        config.serverUrlSource = ServerUrlSource::Settings;
    }
    auto url = validateServerUrl(serverText);
    if (auto *error = std::get_if<QString>(&url))
        return *error;
    config.serverUrl = std::get<QUrl>(url);

    config.background = parser.isSet(background);
    // Empty when neither the option nor the variable is given; the path is not checked here.
    config.caFile = parser.isSet(caFile) ? parser.value(caFile) : environment.value(u"LENDWISE_CA_FILE"_s);

    // Unlike the server address, an unset, malformed or relative homepage is no error and gives
    // the default.
    const QString homepage = environment.value(u"LENDWISE_HOMEPAGE_URL"_s);
    const QUrl homepageUrl(homepage, QUrl::StrictMode);
    config.homepageUrl = !homepage.isEmpty() && homepageUrl.isValid() && !homepageUrl.isRelative()
        ? homepageUrl
        : QUrl(QString::fromLatin1(kDefaultHomepageUrl));
    for (const QString &argument : parser.positionalArguments())
        config.uris.append(QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile).toString());
    return config;
}
