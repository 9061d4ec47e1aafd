#pragma once

#include "i18n/translations.h"

#include <QCoreApplication>
#include <QString>

// The language a view test runs in: LENDWISE_TEST_LANGUAGE names a catalogue ("en", "zh_TW");
// unset, the texts' own Simplified Chinese. The same layout checks then run in every language.
// A test that includes this links lendwise_i18n.
namespace TestLanguage {

inline UiLanguage fromEnvironment()
{
    const QString name = qEnvironmentVariable("LENDWISE_TEST_LANGUAGE");
    for (const UiLanguage language : {UiLanguage::TraditionalChinese, UiLanguage::English})
        if (name == catalogueName(language))
            return language;
    return UiLanguage::SimplifiedChinese;
}

inline bool install()
{
    return Translations::install(QCoreApplication::instance(), fromEnvironment());
}

// Appended to screenshot names, so that each language's pictures lie beside the others.
inline QString suffix()
{
    const QString name = catalogueName(fromEnvironment());
    return name.isEmpty() ? QString() : QStringLiteral("-") + name;
}

// A text as the window shows it in the test's language.
inline QString text(const char *context, const char *source, int n = -1)
{
    return QCoreApplication::translate(context, source, nullptr, n);
}

} // namespace TestLanguage
