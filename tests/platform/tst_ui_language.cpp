/*
 * Checks which of three window languages chooseUiLanguage picks from a set of locale variables.
 * Each row packs its variables into one string; the test unpacks them into a fresh
 * QProcessEnvironment and compares the answer, so the locale of the machine running it has no part
 * in the result.
 */
#include "platform/ui_language.h"

#include <QTest>

using namespace Qt::StringLiterals;

class UiLanguageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a desktop's locale variables ("NAME=value" separated by spaces; an empty
    // value is as good as unset) and the language the window should speak.
    void chooseFromTheLocale_data()
    {
        QTest::addColumn<QString>("variables");
        QTest::addColumn<UiLanguage>("expected");
        const UiLanguage sc = UiLanguage::SimplifiedChinese;
        const UiLanguage tc = UiLanguage::TraditionalChinese;
        const UiLanguage en = UiLanguage::English;
        // No locale at all, C and POSIX lead to Simplified Chinese, while a named language without
        // a catalogue, such as de_DE below, leads to English.
        QTest::addRow("nothing set") << QString() << sc;
        QTest::addRow("C") << u"LANG=C"_s << sc;
        QTest::addRow("C.UTF-8") << u"LANG=C.UTF-8"_s << sc;
        QTest::addRow("POSIX") << u"LC_ALL=POSIX"_s << sc;
        QTest::addRow("mainland") << u"LANG=zh_CN.UTF-8"_s << sc;
        QTest::addRow("Singapore") << u"LANG=zh_SG.UTF-8"_s << sc;
        QTest::addRow("bare zh") << u"LANG=zh"_s << sc;
        QTest::addRow("Taiwan") << u"LANG=zh_TW.UTF-8"_s << tc;
        QTest::addRow("Hong Kong") << u"LANG=zh_HK.UTF-8"_s << tc;
        QTest::addRow("Macau") << u"LANG=zh_MO.UTF-8"_s << tc;
        QTest::addRow("Hant script") << u"LANG=zh_Hant"_s << tc;
        QTest::addRow("BCP 47 spelling") << u"LANG=zh-TW"_s << tc;
        // The script outranks the territory: zh_HK alone gives Traditional Chinese, zh_Hans_HK
        // gives Simplified.
        QTest::addRow("Hans script in Hong Kong") << u"LANG=zh_Hans_HK.UTF-8"_s << sc;
        QTest::addRow("with a modifier") << u"LANG=zh_TW.UTF-8@stroke"_s << tc;
        QTest::addRow("US English") << u"LANG=en_US.UTF-8"_s << en;
        QTest::addRow("British English") << u"LANG=en_GB.UTF-8"_s << en;
        QTest::addRow("a language without a catalogue") << u"LANG=de_DE.UTF-8"_s << en;
        QTest::addRow("LC_MESSAGES over LANG") << u"LANG=en_US.UTF-8 LC_MESSAGES=zh_TW.UTF-8"_s << tc;
        QTest::addRow("LC_ALL over LC_MESSAGES") << u"LC_ALL=en_US.UTF-8 LC_MESSAGES=zh_TW.UTF-8"_s << en;
        QTest::addRow("an empty LC_ALL is unset") << u"LC_ALL= LANG=zh_HK.UTF-8"_s << tc;
        QTest::addRow("LANGUAGE over the locale") << u"LANGUAGE=en LANG=zh_CN.UTF-8"_s << en;
        QTest::addRow("LANGUAGE over LC_ALL") << u"LANGUAGE=zh_TW LC_ALL=en_US.UTF-8"_s << tc;
        // fr has no catalogue and is passed over, zh_HK is the first entry that has one, and en
        // after it no longer matters.
        QTest::addRow("LANGUAGE's first catalogue wins") << u"LANGUAGE=fr:zh_HK:en LANG=fr_FR.UTF-8"_s << tc;
        QTest::addRow("LANGUAGE without a catalogue falls to the locale") << u"LANGUAGE=fr:de LANG=zh_TW.UTF-8"_s << tc;
        // LANGUAGE counts only beside a locale other than C. Here en is ignored, and in the next
        // row zh_TW is, because no locale is set.
        QTest::addRow("LANGUAGE is ignored in the C locale") << u"LANGUAGE=en LANG=C.UTF-8"_s << sc;
        QTest::addRow("LANGUAGE alone is ignored") << u"LANGUAGE=zh_TW"_s << sc;
        QTest::addRow("empty entries in LANGUAGE") << u"LANGUAGE=::en: LANG=zh_CN.UTF-8"_s << en;
    }

    void chooseFromTheLocale()
    {
        QFETCH(QString, variables);
        QFETCH(UiLanguage, expected);
        // Starts empty rather than from the system environment, so a row's unnamed variables are
        // truly unset.
        QProcessEnvironment environment;
        for (const QString &pair : variables.split(u' ', Qt::SkipEmptyParts)) {
            // Splits at the first equals sign, so "LC_ALL=" becomes LC_ALL with an empty value.
            // Each pair in a row needs the sign, and a value cannot hold a space.
            const qsizetype equals = pair.indexOf(u'=');
            environment.insert(pair.left(equals), pair.mid(equals + 1));
        }
        QCOMPARE(chooseUiLanguage(environment), expected);
    }
};

QTEST_GUILESS_MAIN(UiLanguageTest)
#include "tst_ui_language.moc"
