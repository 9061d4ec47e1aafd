/*
 * Picks the window's language from the locale variables and names the catalogue and date locale
 * that go with it. chooseUiLanguage lines up candidate locale names and takes the first that
 * languageOf can map. uiLocale ignores that choice and asks the installed translation, so its
 * answer changes once a catalogue is installed.
 */
#include "ui_language.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// "zh_TW.UTF-8@euro" → language "zh", the rest "tw" (codeset and modifier dropped).
std::optional<UiLanguage> languageOf(const QString &localeName)
{
    QString name = localeName.trimmed();
    name = name.left(name.indexOf(u'@') >= 0 ? name.indexOf(u'@') : name.size());
    name = name.left(name.indexOf(u'.') >= 0 ? name.indexOf(u'.') : name.size());
    const QStringList parts = name.toLower().split(QRegularExpression(u"[_-]"_s), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString &language = parts.first();
    if (language == u"en"_s)
        return UiLanguage::English;
    if (language != u"zh"_s)
        return std::nullopt;
    // The first deciding part wins: zh_Hans_HK stops at "hans" and is Simplified, though "hk"
    // alone means Traditional.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part == u"hant"_s || part == u"tw"_s || part == u"hk"_s || part == u"mo"_s)
            return UiLanguage::TraditionalChinese;
        if (part == u"hans"_s)
            return UiLanguage::SimplifiedChinese;
    }
    return UiLanguage::SimplifiedChinese;
}

bool isPosixLocale(const QString &localeName)
{
    return localeName == u"C"_s || localeName == u"POSIX"_s || localeName.startsWith(u"C."_s);
}

} // namespace

UiLanguage chooseUiLanguage(const QProcessEnvironment &environment)
{
    QString locale;
    for (const QString &variable : {u"LC_ALL"_s, u"LC_MESSAGES"_s, u"LANG"_s}) {
        locale = environment.value(variable).trimmed();
        if (!locale.isEmpty())
            break;
    }
    // Tested before LANGUAGE is read, so LANG=C with LANGUAGE=en still gives Simplified Chinese.
    if (locale.isEmpty() || isPosixLocale(locale))
        return UiLanguage::SimplifiedChinese;

    // With LANGUAGE=fr:zh_TW and LANG=de_DE, fr maps to nothing and zh_TW gives Traditional;
    // without LANGUAGE, de_DE alone ends in English.
    QStringList preferences = environment.value(u"LANGUAGE"_s).split(u':', Qt::SkipEmptyParts);
    preferences.append(locale);
    for (const QString &preference : std::as_const(preferences))
        if (const auto language = languageOf(preference))
            return *language;
    return UiLanguage::English;
}

QString catalogueName(UiLanguage language)
{
    switch (language) {
    case UiLanguage::TraditionalChinese:
        return u"zh_TW"_s;
    case UiLanguage::English:
        return u"en"_s;
    case UiLanguage::SimplifiedChinese:
        break;
    }
    return {};
}

QLocale uiLocale()
{
    // Without a translation, translate() returns its source text, here "zh_CN".
    return QLocale(
        QCoreApplication::translate("UiLanguage", "zh_CN", "the locale name of this translation's language"));
}
