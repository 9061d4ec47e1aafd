// The Z39.50 and SRU providers against real servers on loopback: Zebra with MARC21 and
// GB18030 CNMARC records, yaz-ztest for the OPAC syntax and slow answers, a port that
// never answers and one that refuses. Also the status table and the record mappings.

#include "zebra_server.h"

#include "cache/answercache.h"
#include "http/localpages.h"
#include "http/remoteholdings.h"
#include "providers/holdingsprovider.h"
#include "providers/holdingssource.h"
#include "providers/providerregistry.h"
#include "providers/remotefields.h"
#include "providers/zoomprovider.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <array>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

// Feeds tables of input and expected output to the pure helpers, and runs whole lookups through
// providers that talk to locally started servers. A lookup test builds a source, makes a provider
// from it, waits on the event loop for the callback and compares the outcome, with copies
// flattened to one line of text. Both servers live as long as the test object and are shared by
// the tests, so their session and search counters are read before and after and compared as
// differences. The two enums are declared as metatypes because they serve as column types in the
// data tables.
Q_DECLARE_METATYPE(lendwise::service::HoldingState)
Q_DECLARE_METATYPE(lendwise::service::FailureKind)

namespace {

// Waits on the event loop for one lookup's answer.
HoldingsOutcome lookup(HoldingsProvider &provider, const HoldingsQuery &query)
{
    // Stays empty until the callback runs, so an answer delivered before lookup() returns and one
    // delivered later from the event loop are handled alike.
    std::optional<HoldingsOutcome> outcome;
    provider.lookup(query, [&](HoldingsOutcome o) { outcome = std::move(o); });
    // Waiting spins the event loop, so other lookups still under way go on and may call back in
    // the meantime. slowTargetDoesNotDelayOthers relies on that.
    const bool answered = QTest::qWaitFor([&] { return outcome.has_value(); }, 20000);
    if (!answered) {
        // Twenty seconds of silence becomes a failure with a detail text of its own, so a caller
        // that prints detailOf() can tell it from a failure reported by the provider.
        HoldingsFailure f;
        f.detail = u"no answer at all"_s;
        return f;
    }
    return *outcome;
}

// Only what the tests vary is a parameter. Branch, element set, charset and timeout keep their
// defaults until a test sets them on the returned value.
HoldingsSource z3950(quint16 port, const QString &database, const QString &syntax, HoldingsMapping mapping)
{
    HoldingsSource s;
    s.kind = HoldingsSource::Kind::Z3950;
    s.host = u"127.0.0.1"_s;
    s.port = port;
    s.database = database;
    s.syntax = syntax;
    s.mapping = mapping;
    return s;
}

HoldingsSource sru(quint16 port, const QString &database, const QString &schema, HoldingsMapping mapping)
{
    HoldingsSource s;
    s.kind = HoldingsSource::Kind::Sru;
    s.baseUrl = QUrl(u"http://127.0.0.1:"_s + QString::number(port) + u'/' + database);
    s.recordSchema = schema;
    s.mapping = mapping;
    return s;
}

// Picks the class by the source's kind, so one test body can serve both protocols through the
// common base. Anything that is not Sru is treated as Z39.50.
std::unique_ptr<ZoomProvider> providerFor(const HoldingsSource &s)
{
    if (s.kind == HoldingsSource::Kind::Sru)
        return std::make_unique<SruProvider>(s, std::nullopt);
    return std::make_unique<Z3950Provider>(s, std::nullopt);
}

// Meant as the message of a failed check: it gives the failure's detail, or a fixed text when the
// outcome was an answer after all.
QString detailOf(const HoldingsOutcome &o)
{
    const auto *f = std::get_if<HoldingsFailure>(&o);
    return f ? f->detail : u"an answer"_s;
}

// "在架 I247.57/Y794|借出 2025-07-15|…": the copies in one comparable line.
QString describe(const QList<RemoteCopy> &copies)
{
    // The order of the copies is kept, so a comparison also checks the order in which a provider
    // lists them. The due date is added whenever there is one, whatever the state, so a date on a
    // copy that should have none shows up as a difference.
    QStringList parts;
    for (const RemoteCopy &c : copies) {
        QString p = QString::fromUtf16(holdingStateInfo(c.state).label);
        if (!c.dueDate.isEmpty())
            p += u' ' + c.dueDate;
        parts.append(p);
    }
    return parts.join(u'|');
}

} // namespace

// Holds the two servers for the whole run. Each test makes its own provider or registry, so
// connections, failure counts and pauses do not carry over from one test to the next; what does
// carry over is the servers' counters and, after keptConnectionDroppedByTarget, a restarted Zebra.
class TestServiceProviders : public QObject
{
    Q_OBJECT

    ZebraServer m_zebra;
    // Used where the answer has to be slow: a search-delay in the database name holds the reply
    // back for that many seconds.
    YazTestServer m_ztest;

private Q_SLOTS:
    // Qt Test runs this once before the first test, and a failure here keeps the others from
    // running, so they can use both ports without checking them.
    void initTestCase()
    {
        QVERIFY2(m_zebra.start(), qPrintable(m_zebra.error()));
        QVERIFY2(m_ztest.start(), qPrintable(m_ztest.error()));
    }

    // A kept page goes out with the durations of the request it answers, and only its
    // "duration_ms" members change: a title that spells one out stays as it was.
    void keptPagesAreTimedAnew_data()
    {
        // The page as it was stored, compared byte for byte with what should go out when the
        // request took 42 ms.
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("sent"); // at 42 ms

        // One duration is nested and one is at the top, and 0 grows to two digits, so the body may
        // change its length as well as its digits.
        QTest::newRow("both durations") << QByteArray(R"({"a":{"duration_ms":0,"b":1},"duration_ms":13})")
                                        << QByteArray(R"({"a":{"duration_ms":42,"b":1},"duration_ms":42})");
        QTest::newRow("last member") << QByteArray(R"({"duration_ms":7})") << QByteArray(R"({"duration_ms":42})");
        // Inside the title the quotes are escaped, so a backslash stands before the quote that
        // ends the name there. The 0 in the title must survive while the real member goes from
        // 1234 to 42, which also makes the body shorter.
        QTest::newRow("in a title") << QByteArray("{\"title\":\"\\\"duration_ms\\\":0\",\"duration_ms\":1234}")
                                    << QByteArray("{\"title\":\"\\\"duration_ms\\\":0\",\"duration_ms\":42}");
        QTest::newRow("none") << QByteArray(R"({"title":"duration_ms"})") << QByteArray(R"({"title":"duration_ms"})");
    }

    void keptPagesAreTimedAnew()
    {
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, sent);
        LocalPageCache pages;
        // The arguments are the catalogue generation, library, ISBN, title, edition and body. The
        // 7 has to come back beside the body, as the last check shows.
        pages.insert(1, u"SZL"_s, u"9787506365437"_s, {}, 7, kept);
        const auto found = pages.find(1, u"SZL"_s, u"9787506365437"_s, {}, 42);
        QVERIFY(found);
        QCOMPARE(found->body, sent);
        QCOMPARE(found->edition, std::optional<qint64>(7));
    }

    // Kept for one generation, on the thread that made them, and for that very page only.
    void keptPagesStayWithTheirGenerationAndThread()
    {
        // The order of the checks matters: all that expect generation 5 to be there, or to be
        // missed for another reason, come before the first look with generation 6, which drops the
        // kept pages.
        LocalPageCache pages;
        const QByteArray page = R"({"duration_ms":0})";
        pages.insert(5, u"SZL"_s, u"9787506365437"_s, u"活着"_s, std::nullopt, page);
        QVERIFY(pages.find(5, u"SZL"_s, u"9787506365437"_s, u"活着"_s, 0));
        // Same generation, ISBN and title but another library; the next check leaves out only the
        // title. Each must miss, so both are part of the key.
        QVERIFY(!pages.find(5, u"GZL"_s, u"9787506365437"_s, u"活着"_s, 0));
        QVERIFY(!pages.find(5, u"SZL"_s, u"9787506365437"_s, {}, 0));
        // Starts as true so that a thread whose body never ran fails the test instead of passing
        // it.
        bool elsewhere = true;
        std::unique_ptr<QThread> other(QThread::create(
            [&] { elsewhere = pages.find(5, u"SZL"_s, u"9787506365437"_s, u"活着"_s, 0).has_value(); }));
        other->start();
        // The result is read only after the thread has ended, so the two threads never touch the
        // flag at the same time.
        QVERIFY(other->wait(10000));
        QVERIFY(!elsewhere);
        // An import moved the catalogue on: gone, also for its old generation.
        QVERIFY(!pages.find(6, u"SZL"_s, u"9787506365437"_s, u"活着"_s, 0));
        // Asking for the old generation again tells dropped pages from pages that merely failed to
        // match: had the look with 6 left them in place, this one would still find them.
        QVERIFY(!pages.find(5, u"SZL"_s, u"9787506365437"_s, u"活着"_s, 0));
        // Pages past the budget make room, never more than it.
        for (int i = 0; i <= LocalPageCache::kAnswersPerThread; ++i)
            pages.insert(6, u"SZL"_s, QString::number(i), {}, std::nullopt, page);
        // The loop stores one page more than the limit. The last one must be there and the first
        // one, with ISBN "0", must have gone to make room.
        QVERIFY(pages.find(6, u"SZL"_s, QString::number(LocalPageCache::kAnswersPerThread), {}, 0));
        QVERIFY(!pages.find(6, u"SZL"_s, u"0"_s, {}, 0));
    }

    void wordings_data()
    {
        // Several wordings contain another one with the opposite meaning: "Not for loan" contains
        // "loan", "Unavailable" contains "available" and 不可借 contains 可借. These rows fail if the
        // shorter wording is matched first.
        QTest::addColumn<QString>("wording");
        QTest::addColumn<HoldingState>("state");
        QTest::addRow("available") << u"Available"_s << HoldingState::OnShelf;
        QTest::addRow("在架") << u"在架"_s << HoldingState::OnShelf;
        QTest::addRow("checked out") << u"Checked out"_s << HoldingState::OnLoan;
        QTest::addRow("借出") << u"已借出"_s << HoldingState::OnLoan;
        QTest::addRow("not for loan before loan") << u"Not for loan"_s << HoldingState::NotForLoan;
        QTest::addRow("不可借 is not 可借") << u"不可借"_s << HoldingState::NotForLoan;
        QTest::addRow("unavailable is not available") << u"Unavailable"_s << HoldingState::NotForLoan;
        QTest::addRow("馆内阅览") << u"仅供馆内阅览"_s << HoldingState::NotForLoan;
        QTest::addRow("in transit") << u"In transit"_s << HoldingState::InTransit;
        QTest::addRow("在途") << u"在途"_s << HoldingState::InTransit;
        QTest::addRow("on hold") << u"On hold"_s << HoldingState::OnHold;
        QTest::addRow("预约") << u"已被预约"_s << HoldingState::OnHold;
        QTest::addRow("lost") << u"Lost"_s << HoldingState::Lost;
        QTest::addRow("withdrawn") << u"Withdrawn"_s << HoldingState::Lost;
        QTest::addRow("剔除") << u"已剔除"_s << HoldingState::Lost;
        // A text that matches nothing, like an empty one, must give Unknown and not a guess that
        // the copy can be borrowed.
        QTest::addRow("nothing known") << u"Shelved in annex"_s << HoldingState::Unknown;
        QTest::addRow("empty") << QString() << HoldingState::Unknown;
    }
    void wordings()
    {
        QFETCH(QString, wording);
        QFETCH(HoldingState, state);
        QCOMPARE(holdingStateFromWording(wording), state);
    }

    void stateTable()
    {
        // Lost and withdrawn copies are not held; only copies on the shelf can be borrowed.
        for (HoldingState s :
             {HoldingState::OnShelf, HoldingState::OnLoan, HoldingState::NotForLoan, HoldingState::InTransit,
              HoldingState::OnHold, HoldingState::Lost, HoldingState::Unknown}) {
            // The state stored in the entry is compared with the one asked for, so an entry that
            // stands in another state's place is noticed. A new state has to be added to the list
            // above to be covered.
            const HoldingStateInfo &info = holdingStateInfo(s);
            QCOMPARE(info.state, s);
            QCOMPARE(info.held, s != HoldingState::Lost);
            QCOMPARE(info.available, s == HoldingState::OnShelf);
        }
    }

    void isbnForms_data()
    {
        // The expected order is the 13-digit form, the 10-digit form, then the text as typed if it
        // differs from both.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("forms");
        // The 10-digit form needs a check digit of its own. For 750636543 the sum with weights 10
        // down to 2 is 243, which leaves 1 when divided by 11, so the digit is 11 - 1 = 10,
        // written X.
        QTest::addRow("hyphenated 13") << u"978-7-5063-6543-7"_s
                                       << QStringList{u"9787506365437"_s, u"750636543X"_s, u"978-7-5063-6543-7"_s};
        // The conversion also works the other way: 702000220 with 978 in front has the weighted
        // sum 73, so the 13-digit check digit is 7. The lower-case x becomes a capital in the
        // 10-digit form and stays as it is in the typed one.
        QTest::addRow("10 with x") << u"7-02-000220-x"_s
                                   << QStringList{u"9787020002207"_s, u"702000220X"_s, u"7-02-000220-x"_s};
        // ISBN-10 corresponds to the 978 prefix only. The typed text equals the 13-digit form here
        // and is not listed twice.
        QTest::addRow("979 has no 10") << u"9791032305690"_s << QStringList{u"9791032305690"_s};
        QTest::addRow("invalid kept as typed") << u"12345"_s << QStringList{u"12345"_s};
        // Text without any digit gives an empty list, whereas a wrong number such as 12345 is
        // still kept as something to search for.
        QTest::addRow("no digits") << u"活着"_s << QStringList{};
    }
    void isbnForms()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, forms);
        // The full name is needed because this slot is also called isbnForms and would hide the
        // function of the namespace.
        QCOMPARE(lendwise::service::isbnForms(typed), forms);
    }

    void opacDocument()
    {
        // As a target sends it: one holding without circulation data, one with two copies.
        const QByteArray xml = R"(<opacRecord><holdings>
  <holding><localLocation>分馆</localLocation><callNumber>I246.5</callNumber></holding>
  <holding><localLocation>CPL</localLocation><shelvingLocation>SF</shelvingLocation><callNumber>I247.55</callNumber>
    <circulations>
      <circulation><availableNow value="1"/><itemId>1</itemId></circulation>
      <circulation><availableNow value="0"/><availabilityDate>2025-08-01</availabilityDate><itemId>2</itemId></circulation>
      <circulation><availableNow value="0"/><restrictions>Withdrawn</restrictions><itemId>3</itemId></circulation>
    </circulations></holding>
</holdings></opacRecord>)";
        // A holding gives one copy for each circulation, or a single copy of unknown state when it
        // has none, hence 1 + 3 = 4. The third circulation is unavailable like the second, but its
        // restriction text makes it withdrawn and not on loan.
        const QList<RemoteCopy> all = copiesFromOpacXml(xml);
        QCOMPARE(describe(all), u"馆藏（状态未知）|在架|借出 2025-08-01|遗失或剔除"_s);
        // The location joins the local and the shelving location with a space.
        QCOMPARE(all[1].location, u"CPL SF"_s);
        QCOMPARE(all[3].statusText, u"Withdrawn"_s);
        // With a branch given, only the holding whose local location is that branch remains, so
        // the three CPL copies are gone.
        QCOMPARE(describe(copiesFromOpacXml(xml, u"分馆"_s)), u"馆藏（状态未知）"_s);
    }

    // A subfield belongs to the data field it stands in, and to nothing else: not to a
    // field before a control field, nor to the last field of the record before.
    void marcXmlSubfieldsStayInTheirField_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // A control field has no subfields and reads as "001:" with nothing after the colon; a
        // stray subfield attached to it would show up there as a letter.
        QTest::addColumn<QStringList>("fields"); // per record: "tag:codes" of every field
        // The directory is a string literal from the build settings, joined to the file name by
        // the preprocessor.
        QFile crash(QStringLiteral(LENDWISE_MARC_FIXTURES "/stray-subfield.xml"));
        QVERIFY(crash.open(QIODevice::ReadOnly));
        // 020, 245, eight control fields, then subfields outside any data field: the
        // answer that once wrote through a freed field list.
        QTest::addRow("stray after control fields")
            << crash.readAll() << QStringList{u"020:a 245:ac 001: 002: 003: 004: 005: 006: 007: 008:"_s};
        // The second record has a stray subfield before its first data field and another after its
        // last one is closed. A reader that still remembered the field of the previous record
        // would turn the first 245:a into 245:az.
        QTest::addRow("stray at the start of the next record")
            << QByteArray(R"(<collection><record><datafield tag="245"><subfield code="a">一</subfield></datafield></record>)"
                          R"(<record><subfield code="z">stray</subfield><datafield tag="245"><subfield code="a">二</subfield>)"
                          R"(</datafield><subfield code="y">stray</subfield></record></collection>)")
            << QStringList{u"245:a"_s, u"245:a"_s};
    }
    void marcXmlSubfieldsStayInTheirField()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, fields);
        // Read more than once: a fault of the first read shows in the allocations of the next.
        for (int round = 0; round < 3; ++round) {
            // The result converts to false when the document cannot be read, so stray subfields
            // must not make the whole answer unreadable.
            const auto records = readMarcXml(xml);
            QVERIFY(records);
            QStringList read;
            for (const MarcRecord &r : *records) {
                QStringList parts;
                for (const MarcField &f : r.fields) {
                    // The codes are joined in document order, so a 245 field with subfields a and
                    // c reads as 245:ac. A lost, added or swapped subfield changes the text.
                    QString codes;
                    for (const MarcSubfield &s : f.subfields)
                        codes += s.code;
                    parts.append(f.tag + u':' + codes);
                }
                read.append(parts.join(u' '));
            }
            QCOMPARE(read, fields);
        }
    }

    // A due date from a library system is a real date written YYYY-MM-DD, or none at all.
    void remoteDueDates_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("kept"); // empty: left out
        // What follows a date decides: a space or T with a time is cut off, while any other text
        // makes the whole value invalid, as the row with markup after the date shows.
        QTest::addRow("date") << u"2027-01-20"_s << u"2027-01-20"_s;
        QTest::addRow("spaces around") << u" 2027-01-20 "_s << u"2027-01-20"_s;
        QTest::addRow("with a time") << u"2027-01-20 23:59:00"_s << u"2027-01-20"_s;
        QTest::addRow("ISO date and time") << u"2027-01-20T23:59:00+08:00"_s << u"2027-01-20"_s;
        QTest::addRow("compact") << u"20270120"_s << u"2027-01-20"_s;
        // Goes with the next row: 2028 is a leap year and 2027 is not, so the same day is kept
        // once and dropped once. The calendar is checked and not just the pattern.
        QTest::addRow("leap day") << u"2028-02-29"_s << u"2028-02-29"_s;
        QTest::addRow("no such day") << u"2027-02-29"_s << QString();
        QTest::addRow("no such month") << u"9999-99-99"_s << QString();
        QTest::addRow("markup") << u"<script>"_s << QString();
        QTest::addRow("5000 digits") << QString(5000, u'9') << QString();
        QTest::addRow("words") << u"next week"_s << QString();
        QTest::addRow("date then text") << u"2027-01-20<script>"_s << QString();
        QTest::addRow("empty") << QString() << QString();
    }
    void remoteDueDates()
    {
        QFETCH(QString, sent);
        QFETCH(QString, kept);
        // A rejected date comes back as an empty optional, which is turned into an empty string to
        // fit the table.
        QCOMPARE(remote::dueDate(sent).value_or(QString()), kept);
        // The members are set by position, with the due date in fifth place. cleanCopy() must
        // apply the same rule as dueDate() and leave the member empty when the date is rejected.
        RemoteCopy copy{HoldingState::OnLoan, u"借出"_s, {}, {}, sent, {}, {}};
        remote::cleanCopy(copy);
        QCOMPARE(copy.dueDate, kept);
    }

    void remoteTexts_data()
    {
        QTest::addColumn<QString>("sent");
        // The longest text to keep, counted in UTF-16 code units and not in characters, which
        // matters for the row about surrogate pairs.
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<QString>("kept");
        QTest::addRow("trimmed") << u"  活着 "_s << qsizetype(10) << u"活着"_s;
        // A run of white space becomes one space, whatever it consists of: the tab and the space
        // before the slash give one, and so does the CR LF after it.
        QTest::addRow("line breaks and tabs") << u"活\n着\t /\r\n余华"_s << qsizetype(20) << u"活 着 / 余华"_s;
        // Only the control characters themselves go. The printable rest of the terminal sequence,
        // [31m, stays, and the text after the NUL is not lost.
        QTest::addRow("control characters") << u"I247\u0000.57\u001b[31m/1\u0085"_s << qsizetype(20)
                                             << u"I247.57[31m/1"_s;
        // Direction marks are invisible but can reverse how the text after them is shown, so they
        // are dropped from either end.
        QTest::addRow("direction overrides") << u"\u202e活着\u200e"_s << qsizetype(10) << u"活着"_s;
        QTest::addRow("capped") << QString(1'000'000, u'长') << qsizetype(500) << QString(500, u'长');
        // The text is one unit followed by two pairs, five units in all. A cap of 2 would cut the
        // first pair in the middle, so the result stops after the "a".
        QTest::addRow("no half a pair") << (u"a"_s + QString::fromUcs4(U"\U0002A6A5\U0002A6A5")) << qsizetype(2)
                                        << u"a"_s;
        QTest::addRow("nothing left") << u"\u0001\u0002 "_s << qsizetype(10) << QString();
    }
    void remoteTexts()
    {
        QFETCH(QString, sent);
        QFETCH(qsizetype, cap);
        QFETCH(QString, kept);
        QCOMPARE(remote::cleanText(sent, cap), kept);
    }

    // One book page lists at most 500 copies; the held ones beyond are counted, lost ones not.
    void copiesBeyondOnePageAreCounted()
    {
        // Every seventh copy is lost, 0 to 693, which makes 100 of 700. Of the 350 even numbers
        // the 50 multiples of 14 are lost too, so 300 are on the shelf.
        HoldingsAnswer answer;
        answer.recordFound = true;
        for (int i = 0; i < 700; ++i) {
            const HoldingState state = i % 7 == 0 ? HoldingState::Lost
                : i % 2 == 0                      ? HoldingState::OnShelf
                                                  : HoldingState::OnLoan;
            // The call number carries the index so that the copies differ from each other.
            answer.copies.append(RemoteCopy{state, {}, u"I247/"_s + QString::number(i), {}, {}, {}, {}});
        }
        remote::cleanAnswer(answer);
        // Lost copies must be removed before the cut at 500, otherwise they would use up places on
        // the page. The loop below checks that none is left.
        QCOMPARE(answer.copies.size(), remote::kMaxCopiesPerPage);
        qint64 listedAvailable = 0;
        for (const RemoteCopy &c : answer.copies) {
            QVERIFY(holdingStateInfo(c.state).held);
            // Adds 1 for an available copy and 0 for another. How many of the 300 fall inside the
            // page depends on the order, so only the sum with those counted beyond it is checked.
            listedAvailable += holdingStateInfo(c.state).available;
        }
        QCOMPARE(answer.moreHeld, 600 - 500); // 700 copies, 100 of them lost
        QCOMPARE(listedAvailable + answer.moreAvailable, 350 - 50); // even-numbered, not lost
        // The cache keeps the count, not the copies.
        const auto decoded = AnswerCache::decode(AnswerCache::encode(answer));
        // An encoded answer must decode again, with the two counts of unlisted copies intact, so
        // that a page from the cache shows the same totals as a fresh one.
        QVERIFY(decoded);
        QCOMPARE(decoded->copies.size(), remote::kMaxCopiesPerPage);
        QCOMPARE(decoded->moreHeld, answer.moreHeld);
        QCOMPARE(decoded->moreAvailable, answer.moreAvailable);
    }

    // Every holdings format through a real server, each status in it.
    void formats_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("database");
        // The record syntax for Z39.50, or the record schema for SRU.
        QTest::addColumn<QString>("syntax");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bookTitle");
        QTest::addColumn<QString>("copies");
        // The same six copies are expected from MARC, XML, OPAC and SRU, so the formats are
        // checked against each other as well as against the text.
        const QString live = u"在架|借出 2025-07-15|仅供馆内阅览|遗失或剔除|遗失或剔除|在架"_s;
        QTest::addRow("z3950 usmarc 952") << u"z3950"_s << u"lib"_s << u"usmarc"_s << u"952"_s << u"9787506365437"_s
                                          << QString() << u"活着"_s << live;
        QTest::addRow("z3950 xml 952") << u"z3950"_s << u"lib"_s << u"xml"_s << u"952"_s << u"9787506365437"_s
                                       << QString() << u"活着"_s << live;
        QTest::addRow("z3950 opac") << u"z3950"_s << u"lib"_s << u"opac"_s << u"opac"_s << u"978-7-5063-6543-7"_s
                                    << QString() << u"活着"_s << live;
        QTest::addRow("z3950 opac transit and hold")
            << u"z3950"_s << u"lib"_s << u"opac"_s << u"opac"_s << u"9787536692930"_s << QString() << u"三体"_s
            << u"在途|已被预约|借出 2025-08-01"_s;
        QTest::addRow("z3950 852 with a note")
            << u"z3950"_s << u"lib"_s << u"usmarc"_s << u"852"_s << u"9787020090006"_s << QString() << u"围城"_s
            << u"馆藏（状态未知）|仅供馆内阅览"_s;
        // The hyphenated 13-digit number must find a record that is indexed under the 10-digit
        // one, and the next row asks with a small x. Both depend on the provider trying the forms
        // that isbnForms() gives.
        QTest::addRow("13 asked, 10 indexed") << u"z3950"_s << u"lib"_s << u"usmarc"_s << u"952"_s
                                              << u"978-7-02-000220-7"_s << QString() << u"红楼梦"_s << u"在架"_s;
        QTest::addRow("10 with lower-case x asked") << u"z3950"_s << u"lib"_s << u"usmarc"_s << u"952"_s
                                                    << u"702000220x"_s << QString() << u"红楼梦"_s << u"在架"_s;
        // This ISBN is not the one that the other rows for the book use, yet the same copies are
        // expected, so the answer has to come through the title.
        QTest::addRow("title fallback, other edition") << u"z3950"_s << u"lib"_s << u"usmarc"_s << u"952"_s
                                                       << u"9787530213506"_s << u"活着"_s << u"活着"_s << live;
        // MARC field 880 holds the original-script form of another field. The book title has to be
        // taken from there and not from the romanised one.
        QTest::addRow("vernacular 880 title") << u"z3950"_s << u"lib"_s << u"usmarc"_s << u"952"_s << u"9787020192632"_s
                                              << QString() << u"呐喊"_s << u"遗失或剔除"_s;
        QTest::addRow("unimarc gb18030 905")
            << u"z3950"_s << u"cnlib"_s << u"unimarc"_s << u"905"_s << u"9787506365437"_s << QString() << u"活着"_s
            << u"馆藏（状态未知）|馆藏（状态未知）"_s;
        QTest::addRow("sru marcxml 952") << u"sru"_s << u"lib"_s << u"marcxml"_s << u"952"_s << u"9787506365437"_s
                                         << QString() << u"活着"_s << live;
        QTest::addRow("sru marcxml 852") << u"sru"_s << u"lib"_s << u"marcxml"_s << u"852"_s << u"9787020090006"_s
                                         << QString() << u"围城"_s << u"馆藏（状态未知）|仅供馆内阅览"_s;
        QTest::addRow("sru opacxml") << u"sru"_s << u"lib"_s << u"opacxml"_s << u"opac"_s << u"9787536692930"_s
                                     << QString() << u"三体"_s << u"在途|已被预约|借出 2025-08-01"_s;
        // Without an ISBN the title is the only thing to search by.
        QTest::addRow("sru title fallback")
            << u"sru"_s << u"lib"_s << u"marcxml"_s << u"952"_s << QString() << u"活着"_s << u"活着"_s << live;
    }
    void formats()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, database);
        QFETCH(QString, syntax);
        QFETCH(QString, mapping);
        QFETCH(QString, isbn);
        QFETCH(QString, title);
        QFETCH(QString, bookTitle);
        QFETCH(QString, copies);
        // The mapping column must hold a name that holdingsMappingFromName() knows, as its result
        // is used without a check. The syntax column goes into the schema parameter for SRU.
        HoldingsSource s = protocol == u"sru"
            ? sru(m_zebra.port(), database, syntax, *holdingsMappingFromName(mapping))
            : z3950(m_zebra.port(), database, syntax, *holdingsMappingFromName(mapping));
        // The records of this database are in GB18030. The source has to say so, or their Chinese
        // text would not come out as expected.
        if (database == u"cnlib")
            s.recordCharset = u"gb18030"_s;
        const auto provider = providerFor(s);
        const HoldingsOutcome outcome = lookup(*provider, {isbn, title, {}});
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(detailOf(outcome)));
        QVERIFY(answer->recordFound);
        // The book may only be used once a record was found, which the check above ensures.
        QCOMPARE(answer->book->title, bookTitle);
        QCOMPARE(describe(answer->copies), copies);
    }

    void gb18030OutsideGbk()
    {
        // Title and author contain rare characters, so they come out right only if the charset set
        // below is used in full when decoding.
        HoldingsSource s = z3950(m_zebra.port(), u"cnlib"_s, u"unimarc"_s, HoldingsMapping::Cnmarc905);
        s.recordCharset = u"gb18030"_s;
        Z3950Provider provider(s, std::nullopt);
        const HoldingsOutcome outcome = lookup(provider, {u"9787020156580"_s, {}, {}});
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY(answer && answer->recordFound);
        QCOMPARE(answer->book->title, u"朱镕基答记者问"_s);
        QCOMPARE(answer->book->author, u"刘䶮"_s);
        // The single 905 field gives one copy; its location and call number are checked separately
        // because describe() shows neither.
        QCOMPARE(answer->copies.size(), 1);
        QCOMPARE(answer->copies[0].location, u"社科阅览室"_s);
        QCOMPARE(answer->copies[0].callno, u"D61/Z874"_s);
    }

    void notHeld_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("title");
        QTest::addRow("unknown isbn, no title") << u"9780000000002"_s << QString();
        QTest::addRow("unknown isbn and title") << u"9780000000002"_s << u"不存在的书"_s;
        // A title search that finds a record of another title is no match.
        QTest::addRow("title contained in another") << QString() << u"活"_s;
    }
    void notHeld()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, title);
        Z3950Provider provider(z3950(m_zebra.port(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952), std::nullopt);
        const HoldingsOutcome outcome = lookup(provider, {isbn, title, {}});
        // Not holding a book is an answer with recordFound false and not a failure. The two are
        // kept apart because failures lead to a pause and this must not.
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY(answer);
        QVERIFY(!answer->recordFound);
    }

    void branchOfSharedSystem()
    {
        HoldingsSource s = z3950(m_zebra.port(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952);
        // The record has six copies in all; with the branch set, only the one of BR1 may remain.
        s.branch = u"BR1"_s;
        Z3950Provider provider(s, std::nullopt);
        // std::get throws if the lookup failed, so the copies are never read from a failure.
        const auto answer = std::get<HoldingsAnswer>(lookup(provider, {u"9787506365437"_s, {}, {}}));
        QCOMPARE(describe(answer.copies), u"在架"_s);
    }

    void failures_data()
    {
        // A key that failures() turns into a source; it is not itself an address.
        QTest::addColumn<QString>("where");
        QTest::addColumn<FailureKind>("kind");
        // A refused connection is known at once and counts as Connect, while the silent port in
        // the next row accepts the setting but lets the time run out, which is Timeout.
        QTest::addRow("refused") << u"refused"_s << FailureKind::Connect;
        QTest::addRow("never answers") << u"silent"_s << FailureKind::Timeout;
        QTest::addRow("wrong database") << u"nosuchdb"_s << FailureKind::Database;
        QTest::addRow("element set not offered") << u"elementset"_s << FailureKind::Syntax;
        QTest::addRow("sru schema not offered") << u"sruschema"_s << FailureKind::Syntax;
        QTest::addRow("sru wrong database") << u"srudb"_s << FailureKind::Database;
        // Zebra's own index view of the record: XML, but no MARC record to read.
        QTest::addRow("unreadable record") << u"notmarc"_s << FailureKind::Record;
    }
    void failures()
    {
        QFETCH(QString, where);
        QFETCH(FailureKind, kind);
        // Declared before the provider, so it is destroyed after it and the port stays open for
        // the whole lookup.
        SilentServer silent;
        // A source that works. Each case below spoils one thing, so the failure can only come from
        // that.
        HoldingsSource s = z3950(m_zebra.port(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952);
        if (where == u"refused")
            s.port = refusedPort();
        else if (where == u"silent")
            s.port = silent.port();
        else if (where == u"nosuchdb")
            s.database = u"nosuchdb"_s;
        else if (where == u"elementset")
            s = [&] {
                // The element set is tried with XML records, so the syntax itself is valid and
                // only the unknown name can be refused.
                HoldingsSource x = z3950(m_zebra.port(), u"lib"_s, u"xml"_s, HoldingsMapping::Koha952);
                x.elementSet = u"nosuchset"_s;
                return x;
            }();
        else if (where == u"notmarc")
            s = [&] {
                HoldingsSource x = z3950(m_zebra.port(), u"lib"_s, u"xml"_s, HoldingsMapping::Koha952);
                // The search succeeds and a record arrives, so this is the case where the failure
                // comes from reading the record and not from the target.
                x.elementSet = u"index"_s;
                return x;
            }();
        else if (where == u"sruschema")
            s = sru(m_zebra.port(), u"lib"_s, u"nosuchschema"_s, HoldingsMapping::Koha952);
        else if (where == u"srudb")
            s = sru(m_zebra.port(), u"nosuchdb"_s, u"marcxml"_s, HoldingsMapping::Koha952);
        // Set after the cases because some of them replace the whole source. It keeps the silent
        // case short, and the working server has to answer the others within it too.
        s.timeoutMs = 400;
        const auto provider = providerFor(s);
        const HoldingsOutcome outcome = lookup(*provider, {u"9787506365437"_s, u"活着"_s, {}});
        const auto *failure = std::get_if<HoldingsFailure>(&outcome);
        // The book is in the database, so an answer here, even one that says nothing was found,
        // would show readers something false about the library.
        QVERIFY2(failure, "a failing target must not read as an answer");
        QVERIFY2(failure->kind == kind, qPrintable(failure->detail));
        QVERIFY(!failure->message().isEmpty());
        // A wrong setting is the administrator's to mend: asking again says so again
        // rather than pausing the target as if it were down.
        if (kind == FailureKind::Database || kind == FailureKind::Syntax) {
            // Together with the lookup above this makes one more than the number that starts a
            // pause. If these failures were counted, the last round would report Paused instead of
            // its own kind.
            for (int i = 0; i < ZoomProvider::kFailuresBeforePause; ++i) {
                const HoldingsOutcome again = lookup(*provider, {u"9787506365437"_s, u"活着"_s, {}});
                QCOMPARE(std::get<HoldingsFailure>(again).kind, kind);
            }
        }
    }

    // Three failures in a row pause the target (60 s in the product, shortened here);
    // after the pause it is asked again, and one answer ends the count.
    void pauseAfterRepeatedFailures()
    {
        // The number is kept because a server is started on this very port later on.
        const quint16 port = refusedPort();
        HoldingsSource s = z3950(port, u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952);
        ProviderTiming timing;
        // Checks the default before it is shortened, so the product's value stays covered although
        // the test does not wait a minute.
        QCOMPARE(timing.pause, std::chrono::milliseconds(60'000));
        timing.pause = std::chrono::milliseconds(1500);
        Z3950Provider provider(s, std::nullopt, timing);
        // Gives the kind of the failure, or an empty optional for an answer. Each call is a real
        // lookup and therefore also counts for the provider.
        auto kind = [&] {
            const HoldingsOutcome o = lookup(provider, {u"9787506365437"_s, {}, {}});
            return std::holds_alternative<HoldingsAnswer>(o) ? std::optional<FailureKind>()
                                                              : std::get<HoldingsFailure>(o).kind;
        };
        for (int i = 0; i < ZoomProvider::kFailuresBeforePause; ++i)
            QCOMPARE(kind(), FailureKind::Connect);
        // Started right after the failure that begins the pause, to tell below how much of it has
        // passed.
        QElapsedTimer paused;
        paused.start();
        QCOMPARE(kind(), FailureKind::Paused);
        QCOMPARE(kind(), FailureKind::Paused);
        // A server now listens on the port: it is only asked once the pause is over.
        ZebraServer late;
        // From here on a lookup that reached the target would succeed, so a Paused result shows
        // that it was not asked.
        QVERIFY2(late.startOn(port), qPrintable(late.error()));
        // Starting Zebra may take longer than the pause. The check is made only if fewer than 1000
        // of the 1500 ms have passed, when the pause surely still holds.
        if (paused.elapsed() < 1000)
            QCOMPARE(kind(), FailureKind::Paused);
        // Asks again and again until the pause is over. This ends only because lookups refused
        // during the pause do not prolong it.
        QTRY_VERIFY_WITH_TIMEOUT(kind() != FailureKind::Paused, 20000);
        QVERIFY(paused.elapsed() >= 1500);
        // Empty means an answer, so the target is back in normal use after the pause.
        QCOMPARE(kind(), std::optional<FailureKind>());
    }

    void keptConnectionDroppedByTarget()
    {
        Z3950Provider provider(z3950(m_zebra.port(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952), std::nullopt);
        // The first lookup opens the connection that the provider then keeps for the next one.
        QVERIFY(std::get<HoldingsAnswer>(lookup(provider, {u"9787506365437"_s, {}, {}})).recordFound);
        // The restart ends that connection on the server's side while the provider still holds it.
        // The second lookup has to notice this and connect anew instead of reporting a failure.
        QVERIFY2(m_zebra.restart(), qPrintable(m_zebra.error()));
        const HoldingsOutcome again = lookup(provider, {u"9787506365437"_s, {}, {}});
        QVERIFY2(std::holds_alternative<HoldingsAnswer>(again), qPrintable(detailOf(again)));
    }

    void inFlightLimitPerTarget()
    {
        // yaz-ztest answers after the delay; eight lookups on one target share at most
        // four connections, the others wait in the queue and are answered after them.
        HoldingsSource s = z3950(m_ztest.port(), u"Default?search-delay=0.3"_s, u"opac"_s, HoldingsMapping::Opac);
        Z3950Provider provider(s, std::nullopt);
        // The counter runs on over the whole test class, so only the increase is compared.
        const int before = m_ztest.sessions();
        int answered = 0, found = 0;
        // All eight are started before the event loop runs again, so they compete for connections.
        // With four at a time and 0.3 s each they need two rounds.
        for (int i = 0; i < 8; ++i)
            provider.lookup({{}, u"How to program a computer"_s, {}}, [&](HoldingsOutcome o) {
                ++answered;
                if (const auto *a = std::get_if<HoldingsAnswer>(&o); a && !a->copies.isEmpty())
                    ++found;
            });
        QVERIFY(QTest::qWaitFor([&] { return answered == 8; }, 20000));
        QCOMPARE(found, 8);
        // The increase has to equal the limit: more would mean that it was exceeded or that
        // connections were not used again for the waiting lookups, fewer that the lookups were not
        // run side by side.
        QCOMPARE(m_ztest.sessions() - before, ZoomProvider::kMaxInFlight);
    }

    // Libraries on one target (branches of a shared system) share its connections and its
    // pause, yet each keeps its own branch of the copies.
    void librariesShareTheirTarget()
    {
        ProviderRegistry registry;
        // Takes the source by value, so each library gets its own branch without changing the
        // common one. The registry is given the settings as JSON text.
        auto config = [](HoldingsSource s, const QString &branch) {
            s.branch = branch;
            return QJsonDocument(holdingsSourceJson(s)).toJson(QJsonDocument::Compact);
        };
        const HoldingsSource slow
            = z3950(m_ztest.port(), u"Default?search-delay=0.3"_s, u"opac"_s, HoldingsMapping::Opac);
        const std::array libraries{
            registry.provider(u"MAIN"_s, config(slow, u"Main or Science/Business Reading Rms - STORED OFFSITE"_s)),
            registry.provider(u"OTHER"_s, config(slow, u"ELSEWHERE"_s))};
        // Different branches give two separate providers, although their settings are the same in
        // all else.
        QVERIFY(libraries[0] && libraries[1] && libraries[0] != libraries[1]);
        const int before = m_ztest.sessions();
        int answered = 0;
        // Each library is asked four times. The record has one copy, which belongs to the branch
        // of MAIN, so the sums are 4 and 0.
        std::array<qsizetype, 2> copies{0, 0};
        // The index is captured by value because the callbacks run after the loop has moved on.
        for (int i = 0; i < 8; ++i)
            libraries[i % 2]->lookup({{}, u"How to program a computer"_s, {}}, [&, i](HoldingsOutcome o) {
                ++answered;
                if (const auto *a = std::get_if<HoldingsAnswer>(&o))
                    copies[i % 2] += a->copies.size();
            });
        QVERIFY(QTest::qWaitFor([&] { return answered == 8; }, 20000));
        QCOMPARE(copies, (std::array<qsizetype, 2>{4, 0}));
        // Four connections for both libraries together; if each had its own limit there would be
        // eight.
        QCOMPARE(m_ztest.sessions() - before, ZoomProvider::kMaxInFlight);

        // A new target, so the failures counted here have nothing to do with the lookups above.
        const HoldingsSource refused = z3950(refusedPort(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952);
        HoldingsProvider *first = registry.provider(u"BRANCH1"_s, config(refused, u"B1"_s));
        HoldingsProvider *second = registry.provider(u"BRANCH2"_s, config(refused, u"B2"_s));
        for (int i = 0; i < ZoomProvider::kFailuresBeforePause; ++i)
            QCOMPARE(std::get<HoldingsFailure>(lookup(*first, {u"9787506365437"_s, {}, {}})).kind,
                     FailureKind::Connect);
        // The second library has not asked once. It reports Paused only because the failures of
        // the first count for the target they share.
        QCOMPARE(std::get<HoldingsFailure>(lookup(*second, {u"9787506365437"_s, {}, {}})).kind, FailureKind::Paused);
    }

    // Another process stores its answer and lets go of its lease between this process's
    // look at the store and this process's claim: that answer is used, nobody is asked.
    void answerStoredJustBeforeTheClaim()
    {
        // Stands in for the store and plays the other process: the answer is not there on the
        // first look and appears while this process makes its claim.
        struct RacingStore final : AnswerStore
        {
            // What get() returns; empty until claim() or put() fills it.
            std::optional<StoredAnswer> stored;
            QByteArray othersAnswer;
            std::optional<StoredAnswer> get(const QString &, const QString &) override { return stored; }
            void put(const QString &, const QString &, bool nobook, const QByteArray &payload) override
            {
                stored = StoredAnswer{2, 0, nobook, payload};
            }
            bool claim(const QString &, const QString &) override
            {
                // Taking the answer out empties othersAnswer, so it is slipped in once and later
                // claims leave the store as it is.
                if (!othersAnswer.isEmpty())
                    stored = StoredAnswer{1, 0, false, std::exchange(othersAnswer, {})};
                // The claim succeeds, so this process would be entitled to ask the target. It has
                // to look at the store once more after the claim to find the answer.
                return true;
            }
        } store;
        // One copy only, whereas Zebra has six for this ISBN, so the number of copies also tells
        // where the answer came from.
        HoldingsAnswer others;
        others.recordFound = true;
        others.copies.append(RemoteCopy{HoldingState::OnShelf, u"在馆"_s, u"I247.57/Y794"_s, {}, {}, {}, {}});
        store.othersAnswer = AnswerCache::encode(others);
        AnswerCache cache(store, {});
        // A provider that works, so that a needless search would succeed and be counted by the
        // server.
        Z3950Provider provider(z3950(m_zebra.port(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952), std::nullopt);
        const int before = m_zebra.searches();
        std::optional<CachedOutcome> outcome;
        cache.fetch(u"LIB"_s, u"9787506365437"_s, provider, {u"9787506365437"_s, {}, {}},
                    [&](CachedOutcome o) { outcome = std::move(o); });
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        QVERIFY(outcome->cacheHit);
        QCOMPARE(std::get<HoldingsAnswer>(outcome->outcome).copies.size(), 1);
        // Gives a search that was started in spite of the stored answer time to reach Zebra before
        // the counter is read.
        QTest::qWait(200);
        QCOMPARE(m_zebra.searches(), before);
    }

    // The freshness part of a result's source, at the edges of each unit.
    void freshness_data()
    {
        QTest::addColumn<bool>("cacheHit");
        // Age in seconds. It is rounded down to whole units: 239 s gives 3 minutes, and 86399 s
        // gives 23 hours.
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("text");
        QTest::addRow("asked now") << false << qint64(0) << u"实时"_s;
        QTest::addRow("59 s") << true << qint64(59) << u"刚刚"_s;
        QTest::addRow("60 s") << true << qint64(60) << u"1 分钟前"_s;
        QTest::addRow("3 min") << true << qint64(3 * 60 + 59) << u"3 分钟前"_s;
        QTest::addRow("59 min") << true << qint64(3599) << u"59 分钟前"_s;
        QTest::addRow("1 h") << true << qint64(3600) << u"1 小时前"_s;
        QTest::addRow("23 h") << true << qint64(86399) << u"23 小时前"_s;
        QTest::addRow("1 day") << true << qint64(86400) << u"1 天前"_s;
    }
    void freshness()
    {
        QFETCH(bool, cacheHit);
        QFETCH(qint64, age);
        QFETCH(QString, text);
        QCOMPARE(RemoteHoldings::freshness(cacheHit, age), text);
    }

    void slowTargetDoesNotDelayOthers()
    {
        // The two seconds are far more than the fast lookup should need, so the order in which
        // they finish is clear.
        Z3950Provider slow(z3950(m_ztest.port(), u"Default?search-delay=2"_s, u"opac"_s, HoldingsMapping::Opac),
                           std::nullopt);
        Z3950Provider fast(z3950(m_zebra.port(), u"lib"_s, u"usmarc"_s, HoldingsMapping::Koha952), std::nullopt);
        bool slowDone = false;
        // Started first and not waited for. If lookups were run one after another, the fast one
        // would have to wait behind it.
        slow.lookup({u"9787506365437"_s, {}, {}}, [&](HoldingsOutcome) { slowDone = true; });
        QElapsedTimer clock;
        clock.start();
        const HoldingsOutcome quick = lookup(fast, {u"9787506365437"_s, {}, {}});
        const qint64 quickMs = clock.elapsed();
        QVERIFY(std::holds_alternative<HoldingsAnswer>(quick));
        // Checks the order and not a time limit, so a slow machine does not fail the test as long
        // as the fast answer comes first.
        QVERIFY2(!slowDone, "the fast answer came while the slow target was still being waited for");
        qInfo("fast target answered after %lld ms while the slow one waited", quickMs);
        // The callback writes to a local variable, so the slow lookup has to end before the
        // function does.
        QVERIFY(QTest::qWaitFor([&] { return slowDone; }, 10000));
    }

    void ztestOpacRecord()
    {
        Z3950Provider provider(z3950(m_ztest.port(), u"Default"_s, u"opac"_s, HoldingsMapping::Opac), std::nullopt);
        // yaz-ztest answers every search with the same record: found only by a title match.
        const auto answer = std::get<HoldingsAnswer>(lookup(provider, {{}, u"How to program a computer"_s, {}}));
        QVERIFY(answer.recordFound);
        QCOMPARE(describe(answer.copies), u"在架"_s);
        // The call number is compared as a whole, including its spaces and brackets, to show that
        // cleaning leaves ordinary text alone.
        QCOMPARE(answer.copies[0].callno, u"MLCM 89/00602 (N)"_s);
    }
};

// Creates a QCoreApplication, which gives the lookups their event loop without needing a display.
// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestServiceProviders)
#include "tst_service_providers.moc"
