/*
 * Checks that the translation catalogues are complete, that Chinese texts in the sources sit
 * inside translation calls, and that the compiled catalogues give the expected wording. The .ts
 * files are read through TsCatalogue, whose faults() list is empty for a complete catalogue; small
 * hand-written catalogues test that check itself. The source scan takes each listed file line by
 * line, pulls out the string literals and looks at the code right before them. Catalogue folder,
 * source list and lupdate program come in as LENDWISE_ macros, which the build has to define.
 */
#include "i18n/translations.h"
#include "ts_catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// For "zh_TW" this gives the catalogue folder plus /lendwise_zh_TW.ts.
QString cataloguePath(const QString &language)
{
    return QStringLiteral(LENDWISE_CATALOGUE_DIR) + u"/lendwise_"_s + language + u".ts"_s;
}

// One path per line; the empty piece after the last newline is dropped. A list that cannot be
// opened gives an empty result, which noTextLeftOutOfTheCatalogues() turns into a failure by its
// size check.
QStringList translatedSources()
{
    QFile list(QStringLiteral(LENDWISE_TRANSLATED_SOURCES));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Takes CJK punctuation, the unified ideographs and the full-width forms as Chinese, so a literal
// holding just “：” (U+FF1A) needs a translation too.
bool isHan(QChar c)
{
    return (c >= QChar(0x3000) && c <= QChar(0x303f)) || (c >= QChar(0x4e00) && c <= QChar(0x9fff))
        || (c >= QChar(0xff00) && c <= QChar(0xffef));
}

// The text has its escapes reduced to bare characters, so its length can differ from its span in
// the line. Cut the line by start, which leaves the code before the quote.
struct Literal
{
    QString text;
    qsizetype start; // of the opening quote
};

// The double-quoted literals of one line of C++ or QML code, comments left out.
QList<Literal> literals(const QString &line)
{
    QList<Literal> out;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        // Reached only outside quotes, since the inner loop consumes a whole literal, so the // of
        // a quoted URL does not end the scan.
        if (c == u'/' && i + 1 < line.size() && line.at(i + 1) == u'/')
            break;
        if (c == u'\'') {
            // A character literal ('"' or '\"'), or a digit separator.
            const qsizetype close = line.indexOf(u'\'', i + 1);
            // '"' closes 2 places on and '\"' 3, so both are jumped over and their quote opens no
            // literal. In 3'600'000 the next mark is 4 places on, and in 120'000 there is none
            // (-1), so just the separator is skipped.
            i = close > 0 && close - i <= 3 ? close + 1 : i + 1;
            continue;
        }
        if (c != u'"') {
            ++i;
            continue;
        }
        QString text;
        const qsizetype start = i;
        ++i;
        while (i < line.size() && line.at(i) != u'"') {
            // Drops the backslash and keeps the character after it: an escaped quote does not end
            // the literal, and \n leaves a plain n, which does not matter to a search for Chinese.
            if (line.at(i) == u'\\')
                ++i;
            if (i < line.size())
                text += line.at(i);
            ++i;
        }
        out.append(Literal{text, start});
        ++i;
    }
    return out;
}

// What comes right before a source text: qsTr(, tr( (a class's own context) or QT_TR_NOOP(,
// or the context of translate( or QT_TRANSLATE_NOOP(.
const QRegularExpression
    kTranslated(u"(\\b(qsTr|tr|QT_TR_NOOP)\\(\\s*|\\b(translate|QT_TRANSLATE_NOOP)\\(\\s*\"[^\"]*\",\\s*)$"_s);

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTextIsTranslated_data()
    {
        // English has one form for 1 and another for the rest, traditional Chinese a single form;
        // faults() holds each finished plural message to this number.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("pluralForms");
        QTest::addRow("en") << u"en"_s << 2;
        QTest::addRow("zh_TW") << u"zh_TW"_s << 1;
    }

    // The build has just brought the catalogues up to date with the sources, so a text added
    // without its translations shows here as unfinished.
    void everyTextIsTranslated()
    {
        QFETCH(QString, language);
        QFETCH(int, pluralForms);
        const TsCatalogue::Catalogue catalogue = TsCatalogue::read(cataloguePath(language));
        QCOMPARE(catalogue.language, language);
        // A catalogue with hardly any messages would have hardly anything to fault, so it must
        // fail by its size.
        QVERIFY2(catalogue.messages.size() > 100, qPrintable(QString::number(catalogue.messages.size())));
        const QStringList faults = TsCatalogue::faults(catalogue, pluralForms);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    void bothCataloguesHoldTheSameTexts()
    {
        const auto keys = [](const QString &language) {
            QStringList out;
            // The separator keeps context and source apart: without it, context A with source BC
            // and context AB with source C would give the same key.
            for (const TsCatalogue::Message &m : TsCatalogue::read(cataloguePath(language)).messages)
                out.append(m.context + u'\x1f' + m.source);
            // Order in the files is free, but repeats stay, so a message held twice in one
            // catalogue and once in the other fails.
            out.sort();
            return out;
        };
        QCOMPARE(keys(u"zh_TW"_s), keys(u"en"_s));
    }

    // The completeness check itself, on small catalogues with one fault each.
    void checkFindsEachFault_data()
    {
        QTest::addColumn<QByteArray>("message");
        // Holds a piece of the expected report; left empty, the message must pass.
        QTest::addColumn<QString>("fault");
        QTest::addRow("finished") << QByteArray(R"(<message><source>搜索失败：%1</source>
            <translation>Search failed: %1</translation></message>)")
                                  << QString();
        QTest::addRow("finished plural") << QByteArray(R"(<message numerus="yes"><source>馆藏共 %n 册</source>
            <translation><numerusform>%n copy</numerusform><numerusform>%n copies</numerusform></translation></message>)")
                                         << QString();
        QTest::addRow("unfinished") << QByteArray(R"(<message><source>新的文字</source>
            <translation type="unfinished"></translation></message>)")
                                    << u"is unfinished"_s;
        // faults() reports the type and moves on to the next message, so the form is not looked at
        // and one fault remains.
        QTest::addRow("unfinished with a guess") << QByteArray(R"(<message><source>搜索</source>
            <translation type="unfinished">Search</translation></message>)")
                                                 << u"is unfinished"_s;
        QTest::addRow("gone from the sources") << QByteArray(R"(<message><source>旧的文字</source>
            <translation type="vanished">Old</translation></message>)")
                                               << u"is vanished"_s;
        // The single space is empty once trimmed, and that case comes before the comparison of
        // placeholders.
        QTest::addRow("empty") << QByteArray(R"(<message><source>清空</source>
            <translation> </translation></message>)")
                               << u"empty translation"_s;
        QTest::addRow("lost a placeholder") << QByteArray(R"(<message><source>搜索失败：%1</source>
            <translation>Search failed</translation></message>)")
                                            << u"changes the placeholders"_s;
        QTest::addRow("a placeholder too many") << QByteArray(R"(<message><source>重试</source>
            <translation>Retry %1</translation></message>)")
                                                << u"changes the placeholders"_s;
        // Each form is compared by itself: "one copy" has no placeholder against the source's %n
        // and is reported, while "%n copies" matches.
        QTest::addRow("a plural form without its count")
            << QByteArray(R"(<message numerus="yes"><source>馆藏共 %n 册</source>
            <translation><numerusform>one copy</numerusform><numerusform>%n copies</numerusform></translation></message>)")
            << u"changes the placeholders"_s;
        QTest::addRow("a plural form missing") << QByteArray(R"(<message numerus="yes"><source>馆藏共 %n 册</source>
            <translation><numerusform>%n copies</numerusform></translation></message>)")
                                               << u"has 1 plural forms"_s;
    }

    void checkFindsEachFault()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, fault);
        const TsCatalogue::Catalogue catalogue = TsCatalogue::parse(
            R"(<?xml version="1.0" encoding="utf-8"?><!DOCTYPE TS><TS version="2.1" language="en"><context><name>C</name>)"
            + message + "</context></TS>");
        QCOMPARE(catalogue.messages.size(), 1);
        const QStringList faults = TsCatalogue::faults(catalogue, 2);
        // Exactly one fault is allowed, so a check that adds a second report to the right one
        // fails too.
        if (fault.isEmpty())
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
        else
            QVERIFY2(faults.size() == 1 && faults.first().contains(fault), qPrintable(faults.join(u"\n"_s)));
    }

    // What the build does to a catalogue when a text is added to a view and to the C++: both
    // come in unfinished, and the completeness check names exactly them.
    void aNewTextIsCaught()
    {
        // lupdate rewrites the catalogue it is given, so it gets a copy in a temporary folder.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString catalogue = dir.filePath(u"lendwise_en.ts"_s);
        QVERIFY(QFile::copy(cataloguePath(u"en"_s), catalogue));
        // QFile::copy() carries permissions over, so a read-only original would give a copy that
        // lupdate cannot write.
        QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
        QFile view(dir.filePath(u"NewView.qml"_s));
        QVERIFY(view.open(QIODevice::WriteOnly));
        view.write("import QtQuick\nText { text: qsTr(\"新增的文字\") }\n");
        view.close();
        QFile code(dir.filePath(u"new_code.cpp"_s));
        QVERIFY(code.open(QIODevice::WriteOnly));
        code.write("QString f() { return QCoreApplication::translate(\"NewCode\", \"又一个 %1\"); }\n");
        code.close();

        // -no-obsolete drops messages no longer in the sources instead of keeping them as
        // vanished, which faults() would report. The existing sources go along with the two new
        // files because messages from files left out would count as gone.
        QStringList arguments{u"-silent"_s, u"-no-obsolete"_s, u"-locations"_s, u"none"_s};
        arguments << translatedSources() << view.fileName() << code.fileName() << u"-ts"_s << catalogue;
        QProcess lupdate;
        lupdate.start(QStringLiteral(LENDWISE_LUPDATE), arguments);
        QVERIFY(lupdate.waitForFinished(120'000));
        QCOMPARE(lupdate.exitCode(), 0);

        QStringList faults = TsCatalogue::faults(TsCatalogue::read(catalogue), 2);
        faults.sort();
        QCOMPARE(faults,
                 (QStringList{u"NewCode “又一个 %1” is unfinished"_s, u"NewView “新增的文字” is unfinished"_s}));
    }

    // A text in quotes with Chinese in it outside a translation call would reach the reader
    // untranslated, and lupdate would never see it. A line whose Chinese is data, not a text,
    // ends in "// i18n: not a text".
    void noTextLeftOutOfTheCatalogues()
    {
        const QStringList sources = translatedSources();
        // An empty list would let the scan pass without reading a single file.
        QVERIFY(sources.size() > 50);
        QStringList untranslated;
        for (const QString &path : sources) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (qsizetype n = 0; n < lines.size(); ++n) {
                const QString &line = lines.at(n);
                const QList<Literal> found = literals(line);
                // A call broken over lines has its start on the line before.
                const QString before = n > 0 ? lines.at(n - 1).trimmed() + u' ' : QString();
                // A literal that continues the one ending the line before is that line's text,
                // checked there.
                const bool continues = before.trimmed().endsWith(u'"');
                const bool untranslatedHan = std::any_of(found.begin(), found.end(), [&](const Literal &literal) {
                    const QString lead = line.left(literal.start);
                    // Only a literal with nothing but blanks before it can continue the line
                    // above; a later one on the same line is still judged.
                    if (lead.trimmed().isEmpty() && continues)
                        return false;
                    // In qsTr("搜索") the lead ends in qsTr( and matches; in text: "搜索" it does not,
                    // and the line is reported. After a blank lead the line before is put in
                    // front, so a tr( at its end still counts.
                    return std::any_of(literal.text.begin(), literal.text.end(), isHan)
                        && !kTranslated.match(lead.trimmed().isEmpty() ? before + lead : lead).hasMatch();
                });
                // Characters that are data, not a text (a set of brackets), say so.
                if (untranslatedHan && !line.contains(u"// i18n: not a text"_s))
                    untranslated.append(QDir(QStringLiteral(LENDWISE_SOURCE_DIR)).relativeFilePath(path) + u':'
                                        + QString::number(n + 1) + u": "_s + line.trimmed());
            }
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u"\n"_s)));
    }

    void compiledCataloguesTranslate_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        // A count of -1 means no number, so %n is left alone. translate() fills in %n but not %1,
        // which is why %1 stands in the expected texts.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        const UiLanguage en = UiLanguage::English;
        const UiLanguage tc = UiLanguage::TraditionalChinese;
        const UiLanguage sc = UiLanguage::SimplifiedChinese;
        QTest::addRow("en, one edition") << en << QByteArray("PageState") << QByteArray("显示 %1 / %n 个版本") << 1
                                         << u"Showing %1 of 1 edition"_s;
        QTest::addRow("en, three editions")
            << en << QByteArray("PageState") << QByteArray("显示 %1 / %n 个版本") << 3 << u"Showing %1 of 3 editions"_s;
        QTest::addRow("en, one copy") << en << QByteArray("QueryNotification") << QByteArray("馆藏共 %n 册") << 1
                                      << u"1 copy held"_s;
        QTest::addRow("en, three copies")
            << en << QByteArray("QueryNotification") << QByteArray("馆藏共 %n 册") << 3 << u"3 copies held"_s;
        QTest::addRow("en, a view's text") << en << QByteArray("SearchHero") << QByteArray("搜索") << -1 << u"Search"_s;
        QTest::addRow("zh_TW, a count") << tc << QByteArray("PageState") << QByteArray("显示 %1 / %n 个版本") << 3
                                        << u"顯示 %1 / 3 個版本"_s;
        QTest::addRow("zh_TW, a view's text")
            << tc << QByteArray("SearchHero") << QByteArray("搜索") << -1 << u"搜尋"_s;
        QTest::addRow("zh_TW, an error") << tc << QByteArray("HttpClient")
                                         << QByteArray("无法建立安全连接：服务器证书不受信任或无效") << -1
                                         << u"無法建立安全連線：伺服器憑證不受信任或無效"_s;
        QTest::addRow("zh_CN keeps the texts")
            << sc << QByteArray("PageState") << QByteArray("显示 %1 / %n 个版本") << 3 << u"显示 %1 / 3 个版本"_s;
    }

    void compiledCataloguesTranslate()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // Set up before install() so that it also runs when a check below fails and returns early.
        // A translator left on qApp could answer the next row's lookup; deleting it takes it off
        // the application. It is found as a child of qApp, so install() has to parent it there.
        const auto uninstall = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator *>()); });
        QVERIFY(Translations::install(qApp, language));
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData(), nullptr, count), expected);
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_translations.moc"
