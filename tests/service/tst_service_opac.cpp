// The web catalogues (Interlib, Libsys, ILAS, LibStar, tcc-opac) against loopback
// stand-ins that serve the shared sample answers and variations of them: the readers of
// each answer, each family's request sequence, every failure by name, and politeness
// under a burst of readers.

#include "loopback_server.h"
#include "opac_standin.h"
#include "server_process.h"

#include "cache/answercache.h"
#include "http/remoteholdings.h"
#include "providers/holdingssource.h"
#include "providers/http/webcatalogue.h"
#include "providers/http/webfetcher.h"
#include "providers/http/webrecords.h"
#include "providers/providerregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCipher>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

Q_DECLARE_METATYPE(lendwise::service::FailureKind)
Q_DECLARE_METATYPE(lendwise::service::HoldingsSource::Kind)
Q_DECLARE_METATYPE(CannedReply)

namespace {

// "在架 I247.5/8801 溪岭市图书馆/二楼成人外借室|借出 2026-04-01 …": the copies in one line.
QString describe(const QList<RemoteCopy> &copies)
{
    QStringList parts;
    for (const RemoteCopy &c : copies) {
        // The state's label comes first and the site's own wording second, so a row can show both:
        // "借出 借出 …" is a copy read as on loan whose page also said 借出. A copy with no wording
        // leaves two blanks in a row, and a copy with no branch starts its place with the slash.
        QString p = QString::fromUtf16(holdingStateInfo(c.state).label) + u' ' + c.statusText + u' ' + c.branch
            + u'/' + c.location;
        // The date is appended only when there is one, so a copy without a due date ends with its
        // location. samplesRead uses that to show that a copy has none.
        if (!c.dueDate.isEmpty())
            p += u' ' + c.dueDate;
        parts.append(p);
    }
    return parts.join(u'|');
}

// Counts by the state table's flag and not by the wording, so differing texts such as 在架 and 在馆
// count alike when their states are available ones.
int available(const QList<RemoteCopy> &copies)
{
    int n = 0;
    for (const RemoteCopy &c : copies)
        n += holdingStateInfo(c.state).available ? 1 : 0;
    return n;
}

// Runs one lookup to its end. The optional is filled whether the provider calls back at once or
// later, and qWaitFor keeps the event loop turning, which the sockets and timers of this process
// need. The wait of 20 s is far longer than the 3 s that source() sets, so a provider's own
// timeout is what gets reported.
HoldingsOutcome lookup(HoldingsProvider &provider, const HoldingsQuery &query, int waitMs = 20000)
{
    std::optional<HoldingsOutcome> outcome;
    provider.lookup(query, [&](HoldingsOutcome o) { outcome = std::move(o); });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, waitMs)) {
        // A provider that never calls back yields an ordinary failure value, so the caller's check
        // prints a reason. It cannot pass for a real failure in failuresAreNamed, because its
        // detail lacks the "requests:" list asked for there.
        HoldingsFailure f;
        f.detail = u"no answer at all"_s;
        return f;
    }
    return *outcome;
}

// Text for the second argument of QVERIFY2, which is evaluated for printing: it must cope with
// both alternatives, so an outcome that holds an answer gives "an answer" and is not read as a
// failure.
QString failureText(const HoldingsOutcome &o)
{
    const auto *f = std::get_if<HoldingsFailure>(&o);
    return f ? f->message() + u": "_s + f->detail : u"an answer"_s;
}

// Settings that one family needs and the reader of settings would insist on are filled in here,
// since the struct is built directly and does not pass through readHoldingsSource. A new family
// with a required setting needs its line here too.
HoldingsSource source(HoldingsSource::Kind kind, const QUrl &base, const QString &path)
{
    HoldingsSource s;
    s.kind = kind;
    s.baseUrl = base;
    s.baseUrl.setPath(path);
    // No pause between requests, so the tests run quickly; those about politeness set their own
    // interval afterwards. The short timeout also bounds how long the slow rows take.
    s.minIntervalMs = 0;
    s.timeoutMs = 3000;
    // The referer is built from the bare server address and not from the family's path: for Ilas
    // the requests go below /prod-api while the referer ends in /opac/, which familiesAnswer
    // checks in the recorded header.
    if (kind == HoldingsSource::Kind::Ilas || kind == HoldingsSource::Kind::LibStar)
        s.referer = base.toString() + u"/opac/"_s;
    if (kind == HoldingsSource::Kind::LibStar)
        s.groupCode = u"XL001"_s;
    return s;
}

// The ISBN is hyphenated on purpose. Interlib is asked with it as typed and then as 9787998800126,
// and familiesAnswer counts both searches; typing plain digits here would remove the first one.
const HoldingsQuery kStarRiver{u"978-7-9988-0012-6"_s, u"星河渡口"_s, u"林远舟"_s};

void serveFamily(LoopbackServer &server, HoldingsSource::Kind kind)
{
    serveOpacFamily(server, holdingsSourceTypeName(kind));
}

QString familyPath(HoldingsSource::Kind kind)
{
    switch (kind) {
    case HoldingsSource::Kind::Interlib:
        return u"/opac"_s;
    case HoldingsSource::Kind::Libsys:
        return u"/uopac"_s;
    case HoldingsSource::Kind::Ilas:
        return u"/prod-api"_s;
    case HoldingsSource::Kind::LibStar:
        return u"/find"_s;
    default:
        return u"/api/tcc-opac/SEG"_s;
    }
}

// An HTTPS server whose only ciphers use plain RSA key exchange, as some old OPACs have.
class RsaOnlyServer : public QSslServer
{
public:
    // Makes a fresh key and certificate, limits the server to RSA key exchange and starts
    // listening. It returns false when the openssl tool cannot be run or fails, when its files
    // cannot be read, or when the TLS library has no such cipher; the caller then skips its test.
    // url() is meaningful only after this has returned true, since the port is chosen by listen.
    bool start()
    {
        // The certificate is self-signed and names the loopback address as an alternative name,
        // because a client that connects by address checks it there. Without that entry the
        // handshake would fail on the name and say nothing about the ciphers.
        if (!m_dir.isValid()
            || QProcess::execute(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s,
                                                u"-keyout"_s, m_dir.filePath(u"key.pem"_s), u"-out"_s,
                                                m_dir.filePath(u"cert.pem"_s), u"-days"_s, u"2"_s, u"-subj"_s,
                                                u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s})
                != 0)
            return false;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        m_certificates = QSslCertificate::fromPath(m_dir.filePath(u"cert.pem"_s));
        QFile key(m_dir.filePath(u"key.pem"_s));
        if (m_certificates.isEmpty() || !key.open(QIODevice::ReadOnly))
            return false;
        conf.setLocalCertificate(m_certificates.first());
        conf.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        // TLS 1.3 has no plain RSA key exchange, so the protocol is held at 1.2. Were 1.3 left
        // open, a client could agree on a forward-secret cipher and the refusal under test would
        // not happen.
        conf.setProtocol(QSsl::TlsV1_2);
        QList<QSslCipher> rsa;
        // Takes the ciphers from what the local TLS library supports, so the list may be empty.
        // That case is tested before listening, because an empty list gives nothing to test with.
        for (const QSslCipher &c : QSslConfiguration::supportedCiphers()) {
            if (c.keyExchangeMethod() == u"RSA" && c.protocol() == QSsl::TlsV1_2)
                rsa.append(c);
        }
        conf.setCiphers(rsa);
        setSslConfiguration(conf);
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. Each socket deletes itself once disconnected, which keeps a refused or
            // finished client from lingering until the server goes.
            while (auto *socket = qobject_cast<QSslSocket *>(nextPendingConnection())) {
                connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    // The request is read and dropped: whatever arrives first gets the same
                    // answer. The length of 2 matches the body "{}", and closing the connection
                    // means that the next fetch has to shake hands anew under its own policy.
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
                connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return !rsa.isEmpty() && listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(u"https://127.0.0.1:"_s + QString::number(serverPort()) + u"/x"_s); }
    QList<QSslCertificate> certificates() const { return m_certificates; }

private:
    QTemporaryDir m_dir;
    QList<QSslCertificate> m_certificates;
};

// The same waiting as in lookup, for a bare fetch. The fetcher is given 5 s and the wait lasts 10
// s, so a fetcher that keeps its deadline always reports before the wait gives up. If nothing
// comes, a default reply is returned, and the callers' checks of outcome and status decide.
WebReply fetchOnce(WebFetcher &fetcher, const QUrl &url, HostPolicy policy)
{
    std::optional<WebReply> reply;
    WebRequest request;
    request.url = url;
    fetcher.fetch(request, policy, QDeadlineTimer(5000), [&](WebReply r) { reply = std::move(r); });
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, 10000))
        return {};
    return *reply;
}

// The answer cache's store, in memory.
class MemoryAnswers final : public AnswerStore
{
public:
    // Returns a copy of the row with its age worked out at the moment of reading, so the same row
    // grows older between two calls. A missing row is nullopt, which is distinct from a stored row
    // whose nobook flag is set.
    std::optional<StoredAnswer> get(const QString &library, const QString &edition) override
    {
        // The line feed keeps the two parts of the key apart: without it library "X" with edition
        // "L1" would share a row with library "XL" and edition "1". putAt has to build the key in
        // the same way.
        const auto it = m_rows.constFind(library + u'\n' + edition);
        if (it == m_rows.constEnd())
            return std::nullopt;
        StoredAnswer stored = *it;
        stored.ageMs = QDateTime::currentMSecsSinceEpoch() - stored.fetchedAtMs;
        return stored;
    }
    // Stamps the row with the present time and leaves the storing to putAt, so both ways of
    // writing share one key and one row layout.
    void put(const QString &library, const QString &edition, bool nobook, const QByteArray &payload) override
    {
        putAt(library, edition, QDateTime::currentMSecsSinceEpoch(), nobook, payload);
    }
    // Lets a test choose the time of fetching. deadlineAnsweredAtOnce stores a row three days in
    // the past this way, so that it is already expired when the cache first sees it.
    void putAt(const QString &library, const QString &edition, qint64 fetchedAtMs, bool nobook,
               const QByteArray &payload)
    {
        // The zero is the age, which get fills in on each read. An insert under an existing key
        // replaces the row, so there is one answer for each library and edition.
        m_rows.insert(library + u'\n' + edition, StoredAnswer{fetchedAtMs, 0, nobook, payload});
    }
    QHash<QString, StoredAnswer> m_rows;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot with a partner ending in _data once for
// each row that partner adds. Every test builds its own server, fetcher and provider, so a resting
// host, a token or a cached answer from one cannot reach the next.
class TestServiceOpac : public QObject
{
    Q_OBJECT

private slots:
    // ---- Reading the sample answers ----------------------------------------------------------

    void samplesRead_data()
    {
        // The shown texts are pieces of the line that describe makes, so they tie state, wording,
        // place and date of one copy together. The counts check the whole list, the pieces the
        // copies that are hard to read: an unknown place code, a closed stack, a loan without a
        // date.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("available");
        QTest::addColumn<QStringList>("shown");
        QTest::addRow("interlib") << u"interlib"_s << u"interlib/holding.json"_s << 6 << 3
                                  << QStringList{u"借出 借出 溪岭市图书馆/二楼成人外借室 2026-04-01"_s,
                                                 u"溪岭市图书馆/XLT_99"_s, u"99 柳湾社区书房/柳湾书房"_s,
                                                 u"闭架 溪岭市图书馆/地下保存书库"_s,
                                                 u"在馆 溪岭市图书馆东湖分馆/东湖分馆借阅区"_s};
        // The last piece ends with the bar that separates copies. It matches only if nothing
        // follows the location, so it proves that this loan was given no due date, while the first
        // piece proves that the other one was.
        QTest::addRow("libsys") << u"libsys"_s << u"huiwen/holding.html"_s << 5 << 2
                                << QStringList{u"借出 借出-应还日期：2026-04-01 溪岭市图书馆/二楼外借室 2026-04-01"_s,
                                               u"阅览 溪岭市图书馆/保存本库"_s, u"借出 借出 溪岭市图书馆/柳湾社区书房|"_s};
        QTest::addRow("ilas") << u"ilas"_s << u"ilas/bookDetail.json"_s << 4 << 2
                              << QStringList{u"借出 借出 溪岭市图书馆/一楼外借区 2026-04-01"_s,
                                             u"采编 溪岭市图书馆/采编室"_s, u"在馆 东湖分馆/东湖分馆借阅室"_s};
    }
    // Hands the sample straight to the reader of its family, with no HTTP in between, so a failure
    // here points at the parsing and not at the request sequence.
    void samplesRead()
    {
        QFETCH(QString, family);
        QFETCH(QString, file);
        QFETCH(int, copies);
        QFETCH(int, available);
        QFETCH(QStringList, shown);
        web::ParseError e;
        const QByteArray body = sample(file);
        std::optional<QList<RemoteCopy>> read;
        if (family == u"interlib")
            read = web::interlibHoldings(body, {}, &e);
        else if (family == u"libsys")
            read = web::libsysHoldings(body, u"溪岭市图书馆"_s, &e);
        else
            read = web::ilasHoldings(body, {}, &e);
        QVERIFY2(read, qPrintable(e.detail));
        // A closing bar is added so that the last copy ends like the others and a piece such as
        // "柳湾社区书房|" can match wherever the copy stands.
        const QString line = describe(*read) + u'|';
        QCOMPARE(read->size(), copies);
        // The leading colons are needed: the fetched column named available hides the function of
        // that name inside this slot.
        QCOMPARE(::available(*read), available);
        for (const QString &s : shown)
            QVERIFY2(line.contains(s), qPrintable(line));
    }

    // Reads the search pages of the families and then their empty and foreign pages. The record
    // ids are checked because the next request of a lookup is built from them; a wrong one would
    // fetch another book's copies. ISBNs are expected as the site prints them, with or without
    // hyphens, so comparing them is left to the choice of record.
    void searchesRead()
    {
        web::ParseError e;
        const auto solr = web::interlibSolrSearch(sample(u"interlib/search_solr.json"_s), &e);
        QVERIFY(solr);
        QCOMPARE(solr->records.size(), 3);
        QCOMPARE(solr->records[0].id, u"7700123"_s);
        QCOMPARE(solr->records[0].facts.isbns, QStringList{u"978-7-9988-0012-6"_s});
        const auto page = web::interlibHtmlSearch(sample(u"interlib/search.html"_s), &e);
        QVERIFY(page);
        QCOMPARE(page->records.size(), 2);
        QCOMPARE(page->records[1].id, u"7700124"_s);
        QCOMPARE(page->records[0].facts.title, u"星河渡口"_s);
        QCOMPARE(page->records[0].facts.author, u"林远舟著"_s);

        const auto huiwen = web::libsysSearch(sample(u"huiwen/search_result.html"_s), &e);
        QVERIFY(huiwen);
        QCOMPARE(huiwen->total, 2);
        QCOMPARE(huiwen->records.size(), 2);
        QCOMPARE(huiwen->records[0].id, u"5500123"_s); // past the ;jsessionid=
        QCOMPARE(huiwen->records[0].facts.isbns, QStringList{u"9787998800126"_s});
        QCOMPARE(huiwen->records[1].facts.isbns, QStringList{u"978-7-9988-0012-6"_s});
        const auto tabs = web::libsysDetail(sample(u"huiwen/detail.html"_s), &e);
        QVERIFY(tabs);
        QCOMPARE(tabs->size(), 2);
        QCOMPARE(tabs->at(1).code, u"DH"_s);
        QCOMPARE(tabs->at(1).name, u"东湖区图书馆"_s);
        // The tab's address carries a whole second address as a parameter, and it must stay
        // percent-encoded as it stood in the page. Decoding %26 to & would cut the inner address
        // short and turn its sign into a parameter of the outer one.
        QVERIFY(tabs->at(0).holdingsPath.startsWith(u"ajax_holding.action?type=full&url=http%3A%2F%2F10.0.0.8"_s));
        QVERIFY(tabs->at(0).holdingsPath.contains(u"%26sign%3D0000"_s));

        const auto ilas = web::ilasSearch(sample(u"ilas/search.json"_s), &e);
        QVERIFY(ilas);
        QCOMPARE(ilas->records.size(), 2);
        QCOMPARE(ilas->records[0].id, u"880123"_s);
        // An empty hit list and a refused login are both read without an HTTP status here. The
        // first gives a value with no records, the second no value and a Config error, so the
        // caller can tell "not held" from a wrong setting by the body alone.
        QVERIFY(web::ilasSearch(sample(u"ilas/search_empty.json"_s), &e)->records.isEmpty());
        QVERIFY(!web::ilasSearch(sample(u"ilas/auth_401.json"_s), &e));
        QCOMPARE(e.kind, FailureKind::Config);

        // An empty result is no hit; some other page (a login) is a failure, never "not held".
        QVERIFY(web::libsysSearch("<html><body><div id=\"found\">有 <font>0</font> 项</div></body></html>", &e)
                    ->records.isEmpty());
        QVERIFY(!web::libsysSearch("<html><body><form action=\"login.php\">读者登录</form></body></html>", &e));
        QVERIFY(web::interlibHtmlSearch("<html><body><div class=\"resultCount\">检索到: 0 条结果</div></body></html>", &e)
                    ->records.isEmpty());
        QVERIFY(!web::interlibHtmlSearch("<html><body>系统维护中</body></html>", &e));
    }

    void verificationPagesAreRecognised()
    {
        // Both directions matter. A challenge page taken for a result would be misread as a page
        // without hits or as a broken one, and an ordinary page taken for a challenge would report
        // the library as blocked and rest its host, as the Blocked rows of failuresAreNamed show.
        QVERIFY(web::isVerificationPage(sample(u"interlib/verification.html"_s)));
        QVERIFY(web::isVerificationPage(sample(u"huiwen/challenge.html"_s)));
        QVERIFY(!web::isVerificationPage(sample(u"interlib/search.html"_s)));
        QVERIFY(!web::isVerificationPage(sample(u"huiwen/holding.html"_s)));
        QVERIFY(!web::isVerificationPage(sample(u"interlib/holding.json"_s)));
    }

    // Due dates are China's calendar days, whatever the server's own zone.
    void dueDatesInChinaTime_data()
    {
        // China is eight hours ahead of UTC, so its day changes at 16:00 UTC. The two middle rows
        // stand one second either side of that: 16:00:01 is already 1 April, 15:59:59 is still 31
        // March. The year-end row makes the shift carry through day, month and year.
        QTest::addColumn<qint64>("epochMs");
        QTest::addColumn<QString>("date");
        const auto utc = [](const char *text) {
            return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch();
        };
        QTest::addRow("sample: 00:30 in China") << utc("2026-03-31T16:30:00Z") << u"2026-04-01"_s;
        QTest::addRow("one second after China midnight") << utc("2026-03-31T16:00:01Z") << u"2026-04-01"_s;
        QTest::addRow("one second before it") << utc("2026-03-31T15:59:59Z") << u"2026-03-31"_s;
        QTest::addRow("year end") << utc("2026-12-31T16:05:00Z") << u"2027-01-01"_s;
        // Zero stands for no loan date and must give an empty string; read as a time it would show
        // a day in 1970 as the due date.
        QTest::addRow("none") << qint64(0) << QString();
    }
    // Gives the instant as milliseconds, so the expected date does not depend on the time zone of
    // the machine that runs the test.
    void dueDatesInChinaTime()
    {
        QFETCH(qint64, epochMs);
        QFETCH(QString, date);
        QCOMPARE(web::chinaDateFromEpochMs(epochMs), date);
    }

    // Text from a site passes through checkedCopy before it is shown. Blanks and control
    // characters are taken off, 500 characters are cut to the limit, a day the calendar lacks (30
    // February) becomes no date, and the mark that reverses writing direction is removed, since it
    // could reorder the text around it.
    void remoteFieldsAreChecked()
    {
        RemoteCopy c;
        c.statusText = u"  在馆\u0007\n "_s;
        c.location = QString(500, u'楼');
        c.dueDate = u"2026-02-30"_s;
        c.branch = u"东湖\u202e分馆"_s;
        const RemoteCopy checked = web::checkedCopy(c);
        QCOMPARE(checked.statusText, u"在馆"_s);
        QCOMPARE(checked.location.size(), remote::kMaxShort);
        QVERIFY(checked.dueDate.isEmpty());
        QVERIFY(!checked.branch.contains(u'\u202e'));
        // A compact date is eight digits, so "0" is no date and gives an empty string. dateInText
        // finds a date inside other wording, which is how the Libsys status line yields one.
        QCOMPARE(web::dateFromCompact(u"20260401"_s), u"2026-04-01"_s);
        QVERIFY(web::dateFromCompact(u"0"_s).isEmpty());
        QCOMPARE(web::dateInText(u"借出-应还日期：2026-04-01"_s), u"2026-04-01"_s);
        // The hyphens are dropped first and a star is put between each pair of digits: 13 digits
        // give 12 stars, none at either end. familiesAnswer expects the same string in the
        // recorded search.
        QCOMPARE(web::libsysIsbnQuery(u"978-7-9988-0012-6"_s), u"9*7*8*7*9*9*8*8*0*0*1*2*6"_s);
    }

    // ---- Settings ------------------------------------------------------------------------------

    void sourcesAreChecked_data()
    {
        // An empty problem means that the settings must be accepted. A rejected row is wrong in
        // one setting, and its problem names that setting by its full key, because the message is
        // what an operator has to go by.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        QTest::addRow("interlib") << R"({"type":"interlib","base_url":"http:\/\/10.1.2.3:8080/opac"})"_ba << QString();
        QTest::addRow("interlib branch list")
            << R"({"type":"interlib","base_url":"http:\/\/opac.example.cn/opac","branch":["XLT","DH"],"search":"html"})"_ba
            << QString();
        QTest::addRow("libsys") << R"({"type":"libsys","base_url":"https:\/\/lib.example.cn/uopac","library":"XLT"})"_ba
                                << QString();
        QTest::addRow("ilas") << R"({"type":"ilas","base_url":"https:\/\/lib.example.cn/prod-api","referer":"https:\/\/lib.example.cn/opac/"})"_ba
                              << QString();
        QTest::addRow("libstar") << R"({"type":"libstar","base_url":"https:\/\/lib.example.cn/find","group_code":"G1","referer":"https:\/\/lib.example.cn/"})"_ba
                                 << QString();
        // None of the accepted rows gives an interval, so all of them also serve to check the
        // default at the end of sourcesAreChecked. A row that sets one would need that comparison
        // changed.
        QTest::addRow("tcc-opac") << R"({"type":"tcc-opac","base_url":"https:\/\/lib.example.cn/api/tcc-opac/SEG","tls_legacy":true})"_ba
                                  << QString();
        QTest::addRow("interlib search") << R"({"type":"interlib","base_url":"http:\/\/a.cn/opac","search":"xml"})"_ba
                                         << u"holdings_source.search"_s;
        QTest::addRow("ilas without referer") << R"({"type":"ilas","base_url":"https:\/\/a.cn/prod-api"})"_ba
                                              << u"holdings_source.referer"_s;
        QTest::addRow("libstar without group")
            << R"({"type":"libstar","base_url":"https:\/\/a.cn/find","referer":"https:\/\/a.cn/"})"_ba
            << u"holdings_source.group_code"_s;
        QTest::addRow("base with query") << R"({"type":"libsys","base_url":"https:\/\/a.cn/uopac?x=1"})"_ba
                                         << u"holdings_source.base_url"_s;
        QTest::addRow("base with user") << R"({"type":"tcc-opac","base_url":"https:\/\/u:p@a.cn/x"})"_ba
                                        << u"holdings_source.base_url"_s;
        QTest::addRow("interval") << R"({"type":"interlib","base_url":"http:\/\/a.cn/opac","min_interval_ms":-5})"_ba
                                  << u"holdings_source.min_interval_ms"_s;
        // A string where true or false is expected is refused and not converted: "yes" must not
        // quietly switch weaker TLS on, nor be dropped as if the operator had not written it.
        QTest::addRow("tls_legacy") << R"({"type":"interlib","base_url":"http:\/\/a.cn/opac","tls_legacy":"yes"})"_ba
                                    << u"holdings_source.tls_legacy"_s;
        QTest::addRow("branch") << R"({"type":"interlib","base_url":"http:\/\/a.cn/opac","branch":[1]})"_ba
                                << u"holdings_source.branch"_s;
    }
    // Rejected settings are checked by the message alone and end there. Accepted ones make a round
    // trip, and the two JSON forms are compared, not the structs, so a setting that was lost in
    // writing or changed in reading shows up as a difference.
    void sourcesAreChecked()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        QString why;
        const auto read = readHoldingsSource(QJsonDocument::fromJson(json).object(), &why);
        if (!problem.isEmpty()) {
            QVERIFY(!read);
            QVERIFY2(why.contains(problem), qPrintable(why));
            return;
        }
        QVERIFY2(read, qPrintable(why));
        QVERIFY(read->web());
        // The stored form reads back the same.
        const QJsonObject stored = holdingsSourceJson(*read);
        const auto again = readHoldingsSource(stored, &why);
        QVERIFY2(again, qPrintable(why));
        QCOMPARE(holdingsSourceJson(*again), stored);
        // The interval was left out of the input, so this is the default of one second, and it
        // must survive being written and read again. A default of zero would mean no pause between
        // requests to a real library.
        QCOMPARE(again->minIntervalMs, 1000);
    }

    // ---- Each family over HTTP ------------------------------------------------------------------

    void familiesAnswer_data()
    {
        // Counts are for the whole lookup and not for one page. Where a family reads several pages
        // they add up: the Libsys sample page has 5 copies with 2 available, and two tabs of it
        // give 10 and 4.
        QTest::addColumn<HoldingsSource::Kind>("kind");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("available");
        QTest::addColumn<QString>("shown");
        QTest::addRow("interlib") << HoldingsSource::Kind::Interlib << 6 << 3 << u"2026-04-01"_s;
        // Two tabs, each a copy of the same sample page.
        QTest::addRow("libsys") << HoldingsSource::Kind::Libsys << 10 << 4 << u"东湖区图书馆/湖滨街道分馆"_s;
        QTest::addRow("ilas") << HoldingsSource::Kind::Ilas << 4 << 2 << u"东湖分馆/东湖分馆借阅室"_s;
        QTest::addRow("libstar") << HoldingsSource::Kind::LibStar << 3 << 2 << u"2026-04-01"_s;
        QTest::addRow("tcc-opac") << HoldingsSource::Kind::TccOpac << 2 << 1 << u"2026-04-01"_s;
    }
    // Runs the family's full request sequence with the same book, then checks the answer and
    // afterwards the requests. The answer is checked first because the later lines index into the
    // recorded lists, which would be too short if the lookup had stopped early.
    void familiesAnswer()
    {
        QFETCH(HoldingsSource::Kind, kind);
        QFETCH(int, copies);
        QFETCH(int, available);
        QFETCH(QString, shown);
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, kind);
        // The contact address goes into the User-Agent so that a library can reach whoever runs
        // the server. Every recorded request is checked for it below, not just the first, since
        // each step of a family builds its own request.
        auto fetcher = std::make_shared<WebFetcher>(WebFetcher::userAgentFor(u"mailto:ops@example.org"_s));
        const auto provider = makeWebCatalogue(source(kind, server.baseUrl(), familyPath(kind)), fetcher);
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(failureText(outcome)));
        QVERIFY(answer->recordFound);
        QCOMPARE(answer->copies.size(), copies);
        QCOMPARE(::available(answer->copies), available);
        QVERIFY2(describe(answer->copies).contains(shown), qPrintable(describe(answer->copies)));
        // The book is optional, so it is tested before its title is read. The title is compared by
        // its beginning because the families add different things after it.
        QVERIFY(answer->book && answer->book->title.startsWith(u"星河渡口"_s));

        for (const RecordedRequest &r : server.requests()) {
            QVERIFY2(r.header("User-Agent").startsWith("lendwise-server/" LENDWISE_VERSION " (+mailto:ops@example.org)"),
                     r.header("User-Agent").constData());
        }
        switch (kind) {
        case HoldingsSource::Kind::Interlib: {
            const auto searches = server.requestsTo(u"/opac/api/search"_s);
            QCOMPARE(searches.size(), 2); // as typed, then digits only
            QCOMPARE(searches[0].query.queryItemValue(u"q"_s), u"978-7-9988-0012-6"_s);
            QCOMPARE(searches[1].query.queryItemValue(u"wt"_s), u"json"_s);
            break;
        }
        case HoldingsSource::Kind::Libsys: {
            // One search is enough here, since the starred form covers the ISBN in either
            // spelling. The detail page of the first hit is opened next, and each of its tabs is
            // then fetched by the address found in it.
            const auto search = server.requestsTo(u"/uopac/s/search_result.action"_s);
            QCOMPARE(search.size(), 1);
            QCOMPARE(search[0].query.queryItemValue(u"q"_s), u"9*7*8*7*9*9*8*8*0*0*1*2*6"_s);
            QCOMPARE(search[0].query.queryItemValue(u"meta"_s), u"14"_s);
            QCOMPARE(server.requestsTo(u"/uopac/s/detail.action"_s)[0].query.queryItemValue(u"id"_s), u"5500123"_s);
            // Each tab's address as the page gave it, signature and all.
            const auto tabs = server.requestsTo(u"/uopac/s/ajax_holding.action"_s);
            QCOMPARE(tabs.size(), 2);
            // Compared on the raw query and not on decoded items: decoding would hide whether the
            // inner address was escaped once, twice or not at all, and a signed address must
            // arrive as it was given.
            QVERIFY2(tabs[0].rawQuery.contains("url=http%3A%2F%2F10.0.0.8%3A8080%2Fopac%2Flibsys_view.php%3FlibCode%3DXLT"
                                               "%26appid%3Duopac%26timestamp%3D1775000000000%26sign%3D"),
                     tabs[0].rawQuery.constData());
            QCOMPARE(tabs[1].query.queryItemValue(u"lib"_s), u"DH"_s);
            break;
        }
        case HoldingsSource::Kind::Ilas:
            // Two requests in all, search and detail, because the detail answer already holds the
            // copies. The referer is checked on the second one, as a site that demands it refuses
            // any request without it.
            QCOMPARE(server.requests().size(), 2);
            QVERIFY(server.requestsTo(u"/prod-api/book/bookDetail"_s)[0].header("Referer").endsWith("/opac/"));
            QCOMPARE(server.requestsTo(u"/prod-api/book/bookDetail"_s)[0].query.queryItemValue(u"recno"_s),
                     u"880123"_s);
            break;
        case HoldingsSource::Kind::LibStar: {
            // The record id found by the search travels in the JSON body and the group code in a
            // header, so both are checked on the recorded request; the query shows neither.
            const auto items = server.requestsTo(u"/find/physical/groupItemsByLibCode"_s);
            QCOMPARE(items.size(), 1);
            QCOMPARE(QJsonDocument::fromJson(items[0].body).object().value(u"recordId"_s).toString(), u"LS-1001"_s);
            QCOMPARE(items[0].header("groupcode"), "XL001"_ba);
            break;
        }
        case HoldingsSource::Kind::TccOpac:
            // The token is fetched once and sent along with later requests. Asking for one before
            // each call would double the load on the site, and the count of 1 rules that out.
            QCOMPARE(server.requestsTo(u"/api/tcc-opac/SEG/system/user/getOpenApiAccessToken"_s).size(), 1);
            QCOMPARE(server.requestsTo(u"/api/tcc-opac/SEG/service/hold/pagelist"_s)[0].header("ACCESS-TOKEN"),
                     "tok-1"_ba);
            break;
        default:
            break;
        }
    }

    // A branch's library entry shows and counts that branch's copies only.
    void branchesAreKept_data()
    {
        // Branches filter the copies after reading, by code or by name; a member library instead
        // picks which tab is read at all. The Libsys rows therefore expect 5 copies, one whole
        // tab, where the unfiltered lookup gives 10.
        QTest::addColumn<HoldingsSource::Kind>("kind");
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("copies");
        QTest::addRow("interlib one code") << HoldingsSource::Kind::Interlib << QStringList{u"DH"_s} << QString() << 1;
        QTest::addRow("interlib two codes") << HoldingsSource::Kind::Interlib << QStringList{u"DH"_s, u"LW"_s}
                                            << QString() << 2;
        QTest::addRow("ilas by name") << HoldingsSource::Kind::Ilas << QStringList{u"东湖分馆"_s} << QString() << 1;
        QTest::addRow("libsys member tab") << HoldingsSource::Kind::Libsys << QStringList() << u"DH"_s << 5;
        QTest::addRow("libsys member in another record") << HoldingsSource::Kind::Libsys << QStringList() << u"LW"_s
                                                         << 5;
        QTest::addRow("libstar") << HoldingsSource::Kind::LibStar << QStringList{u"DH"_s} << QString() << 1;
    }
    void branchesAreKept()
    {
        QFETCH(HoldingsSource::Kind, kind);
        QFETCH(QStringList, branches);
        QFETCH(QString, member);
        QFETCH(int, copies);
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, kind);
        // The second record of the ISBN is 柳湾's (LW) only.
        server.on(u"/uopac/s/detail.action"_s, [](const RecordedRequest &r) {
            QByteArray page = sample(u"huiwen/detail.html"_s);
            if (r.query.queryItemValue(u"id"_s) == u"5500124")
                page.replace("loca_XLT", "loca_LW").replace("loca_DH", "loca_LW2");
            return html(page);
        });
        HoldingsSource s = source(kind, server.baseUrl(), familyPath(kind));
        s.branches = branches;
        s.memberLibrary = member;
        const auto provider = makeWebCatalogue(s, std::make_shared<WebFetcher>(u"t"_s));
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(failureText(outcome)));
        QCOMPARE(answer->copies.size(), copies);
        // One tab is fetched whichever record it is in. DH is in the first record, so one detail
        // page is enough; LW is missing there and needs the second record, so two are opened. An
        // unwanted extra page would show here though the copies were right.
        if (kind == HoldingsSource::Kind::Libsys) {
            QCOMPARE(server.requestsTo(u"/uopac/s/ajax_holding.action"_s).size(), 1);
            QCOMPARE(server.requestsTo(u"/uopac/s/detail.action"_s).size(), member == u"LW" ? 2 : 1);
        }
    }

    // ---- Every failure named ----------------------------------------------------------------------

    void failuresAreNamed_data()
    {
        QTest::addColumn<HoldingsSource::Kind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<FailureKind>("failure");
        QTest::addColumn<bool>("hostRests"); // the next lookup is refused without asking
        using K = HoldingsSource::Kind;
        const QString solr = u"/opac/api/search"_s;
        CannedReply slow = CannedReply::json(sample(u"interlib/search_solr.json"_s));
        // Longer than the 3000 ms that source() allows, so the lookup has to end on its own clock.
        // The body is a good answer: only its lateness can make the lookup fail.
        slow.delay = std::chrono::milliseconds(4000);
        CannedReply retry = CannedReply::json("{}", 429);
        retry.headers = {{"Retry-After", "120"}};
        CannedReply unavailable = html("<html>down</html>", 503);
        unavailable.headers = {{"Retry-After", "30"}};
        CannedReply redirect = html("", 302);
        redirect.headers = {{"Location", "http://elsewhere.example/opac/api/search"}};
        // Five MiB of blanks are legal before a JSON value, so the syntax is no ground for refusal
        // here. The lookup must still end as a Record failure and must not take the empty object
        // for a book without copies.
        CannedReply giant = CannedReply::json(QByteArray(5 * 1024 * 1024, ' ') + "{}");
        const QByteArray holding = sample(u"interlib/holding.json"_s);
        // The host rests after replies that say "do not ask now" or "not you": 403, 429, a 503
        // with Retry-After, and pages that want a human. Asking again would make those worse,
        // while a wrong address or a broken record says nothing about the host's load.
        QTest::addRow("403") << K::Interlib << solr << html("bot detected", 403) << FailureKind::Refused << true;
        QTest::addRow("429 Retry-After") << K::Interlib << solr << retry << FailureKind::Busy << true;
        QTest::addRow("503 Retry-After") << K::Ilas << u"/prod-api/bookSearch/search"_s << unavailable
                                         << FailureKind::Busy << true;
        QTest::addRow("401 wrong referer") << K::Ilas << u"/prod-api/bookSearch/search"_s
                                           << CannedReply::json(sample(u"ilas/auth_401.json"_s), 401)
                                           << FailureKind::Config << false;
        // The same refusal as in the row above but with HTTP status 200, so it has to be
        // recognised in the body. Going by the status alone would read it as an answer without
        // hits.
        QTest::addRow("401 in the body") << K::Ilas << u"/prod-api/bookSearch/search"_s
                                         << CannedReply::json(sample(u"ilas/auth_401.json"_s)) << FailureKind::Config
                                         << false;
        QTest::addRow("404 detail") << K::Ilas << u"/prod-api/book/bookDetail"_s << CannedReply::json("{}", 404)
                                    << FailureKind::Config << false;
        QTest::addRow("500 holdings") << K::Interlib << u"/opac/api/holding/7700123"_s
                                      << CannedReply::json("{}", 500) << FailureKind::Config << false;
        QTest::addRow("verification page") << K::Interlib << u"/opac/search"_s
                                           << html(sample(u"interlib/verification.html"_s)) << FailureKind::Blocked
                                           << true;
        QTest::addRow("securitycam challenge") << K::Libsys << u"/uopac/s/search_result.action"_s
                                               << html(sample(u"huiwen/challenge.html"_s)) << FailureKind::Blocked
                                               << true;
        QTest::addRow("html for json") << K::Ilas << u"/prod-api/book/bookDetail"_s
                                       << html("<html><body>系统维护</body></html>") << FailureKind::Record << false;
        QTest::addRow("truncated") << K::Interlib << u"/opac/api/holding/7700123"_s
                                   << CannedReply::json(holding.left(holding.size() / 2)) << FailureKind::Record
                                   << false;
        QTest::addRow("giant") << K::Interlib << u"/opac/api/holding/7700123"_s << giant << FailureKind::Record
                               << false;
        QTest::addRow("slow") << K::Interlib << solr << slow << FailureKind::Timeout << false;
        // A redirect to another host is reported as a wrong setting and not followed, so requests
        // go only to the host whose address and interval were configured.
        QTest::addRow("redirect to another host") << K::Interlib << solr << redirect << FailureKind::Config << false;
        // Well-formed JSON with a success code but nothing of the expected shape. It has to fail:
        // reported as no copies, a change in the site's format would look like a book the library
        // does not hold.
        QTest::addRow("ilas wrong shape") << K::Ilas << u"/prod-api/book/bookDetail"_s
                                          << CannedReply::json(R"({"code":200,"data":{}})") << FailureKind::Record
                                          << false;
        QTest::addRow("libstar 9999") << K::LibStar << u"/find/unify/search"_s
                                      << CannedReply::json(R"({"errCode":9999,"errMsg":"x"})") << FailureKind::Config
                                      << false;
        QTest::addRow("tcc slide verification") << K::TccOpac << u"/api/tcc-opac/SEG/search/"_s
                                                << CannedReply::json(R"({"code":43001,"msg":"请完成验证"})")
                                                << FailureKind::Blocked << true;
    }
    // Two lookups through one provider: the first must give the named failure in time, the second
    // shows whether the host was put to rest. Both need the same fetcher, because the fresh one
    // that other tests use would know nothing of the first.
    void failuresAreNamed()
    {
        QFETCH(HoldingsSource::Kind, kind);
        QFETCH(QString, path);
        QFETCH(CannedReply, reply);
        QFETCH(FailureKind, failure);
        QFETCH(bool, hostRests);
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, kind);
        // Registered after the family's own answers, so this reply takes the place of the usual
        // one on its path. Swapping the two lines would bring the good answer back and the test
        // would see a success.
        server.on(path, reply);
        HoldingsSource s = source(kind, server.baseUrl(), familyPath(kind));
        // By default the JSON search is asked first and would succeed, so the replaced HTML page
        // would not be reached. Choosing the HTML search makes it the first request.
        if (path == u"/opac/search")
            s.search = u"html"_s;
        auto fetcher = std::make_shared<WebFetcher>(u"t"_s);
        const auto provider = makeWebCatalogue(s, fetcher);
        QElapsedTimer clock;
        clock.start();
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *f = std::get_if<HoldingsFailure>(&outcome);
        QVERIFY2(f, "a failure answered as holdings");
        QVERIFY2(f->kind == failure, qPrintable(failureText(outcome)));
        QVERIFY(!f->message().isEmpty());
        // Never after the deadline.
        QVERIFY2(clock.elapsed() < s.timeoutMs + 1000, qPrintable(QString::number(clock.elapsed())));
        // probe shows the requests that were made.
        QVERIFY2(f->detail.contains(u"requests:"_s), qPrintable(f->detail));

        // The count is taken between the lookups. While a host rests, the second lookup must fail
        // with the same kind and add no request; otherwise it must add at least one, since a
        // passing fault must not keep a library unreachable.
        const qsizetype asked = server.requests().size();
        const HoldingsOutcome again = lookup(*provider, kStarRiver);
        const auto *second = std::get_if<HoldingsFailure>(&again);
        QVERIFY(second);
        if (hostRests) {
            QCOMPARE(server.requests().size(), asked);
            QCOMPARE(second->kind, failure);
        } else {
            QVERIFY(server.requests().size() > asked);
        }
    }

    // A loan due half a minute after midnight in China is due that day (a UTC reading
    // gives the day before), read from the loan map by barcode.
    void dueJustAfterChinaMidnight()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Interlib);
        // Qt's JSON objects are values: reading a nested one gives a copy. The changed loan is
        // therefore put back into the map and the map into the answer, from the inside out;
        // leaving out either step would send the sample unchanged.
        QJsonObject holding = QJsonDocument::fromJson(sample(u"interlib/holding.json"_s)).object();
        QJsonObject loans = holding.value(u"loanWorkMap"_s).toObject();
        QJsonObject loan = loans.value(u"XL0100452"_s).toObject();
        // 16:00:30 UTC on 31 May is 00:00:30 on 1 June in China, hence the expected 2026-06-01. A
        // double holds whole numbers of this size exactly, so the milliseconds are not rounded.
        const qint64 due = QDateTime::fromString(u"2026-05-31T16:00:30Z"_s, Qt::ISODate).toMSecsSinceEpoch();
        loan.insert(u"returnDate"_s, double(due));
        loans.insert(u"XL0100452"_s, loan);
        holding.insert(u"loanWorkMap"_s, loans);
        server.on(u"/opac/api/holding/7700123"_s, CannedReply::json(QJsonDocument(holding).toJson()));
        const auto provider = makeWebCatalogue(
            source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s), std::make_shared<WebFetcher>(u"t"_s));
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(failureText(outcome)));
        // All the due dates are gathered with their barcodes and compared as one list, so a date
        // given to the wrong copy fails as surely as a missing or an extra one.
        QStringList dues;
        for (const RemoteCopy &c : answer->copies) {
            if (!c.dueDate.isEmpty())
                dues.append(c.barcode + u' ' + c.dueDate);
        }
        // XL0100999 is in the loan map but not in the list: not a copy.
        QCOMPARE(dues, QStringList{u"XL0100452 2026-06-01"_s});
    }

    // A record id is the site's own text: it stays one path segment.
    void recordIdStaysInItsSegment()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Interlib);
        QByteArray search = sample(u"interlib/search_solr.json"_s);
        // Put into the path as it is, this id would climb out of /opac/api/holding/ to
        // /opac/admin, with x=1 as its query. It has to be escaped, slashes and question mark
        // included, so that it names a record and cannot steer the request.
        search.replace("\"id\":\"7700123\"", "\"id\":\"../../admin?x=1\"");
        server.on(u"/opac/api/search"_s, CannedReply::json(search));
        const auto provider = makeWebCatalogue(
            source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s), std::make_shared<WebFetcher>(u"t"_s));
        (void)lookup(*provider, kStarRiver);
        // The lookup's outcome is dropped, since no holdings are served for such an id. What
        // counts is the address asked last: still below the holding path and with no query item
        // taken from the id.
        const RecordedRequest &last = server.requests().last();
        QVERIFY2(last.path.startsWith(u"/opac/api/holding/"_s), qPrintable(last.path));
        QVERIFY2(!server.requests().last().query.hasQueryItem(u"x"_s), last.rawQuery.constData());
    }

    // A record found with an empty copy list is "nobook", not a failure.
    void emptyHoldingsAreNobook()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Interlib);
        QJsonObject empty = QJsonDocument::fromJson(sample(u"interlib/holding.json"_s)).object();
        // Only the list is emptied and the rest of the answer stays, so the record is still found.
        // This differs from a missing or misshapen list, which failuresAreNamed expects to fail.
        empty.insert(u"holdingList"_s, QJsonArray());
        server.on(u"/opac/api/holding/7700123"_s, CannedReply::json(QJsonDocument(empty).toJson()));
        const auto provider = makeWebCatalogue(
            source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s), std::make_shared<WebFetcher>(u"t"_s));
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(failureText(outcome)));
        QVERIFY(answer->recordFound);
        QVERIFY(isNobook(*answer));
        RemoteCheck check;
        check.library.code = u"XL"_s;
        check.library.name = u"溪岭市图书馆"_s;
        check.query = kStarRiver;
        // The outcome is carried on into the JSON that readers get, because the distinction could
        // still be lost there: the status has to be "nobook" and not "error".
        const QJsonObject json = RemoteHoldings::answerJson(check, provider->protocolLabel(), {outcome, false, 0});
        QCOMPARE(json.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"nobook"_s);
    }

    // The JSON search refused: the HTML one is asked and its first hit's holdings read.
    void htmlSearchWhenSolrIsRefused()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Interlib);
        // A 500 on the JSON search is taken as that search being unavailable, so the other one is
        // tried. A 403 on the same path, as in failuresAreNamed, rests the host instead and ends
        // the lookup.
        server.on(u"/opac/api/search"_s, CannedReply::json("{}", 500));
        server.on(u"/opac/search"_s, html(sample(u"interlib/search.html"_s)));
        const auto provider = makeWebCatalogue(
            source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s), std::make_shared<WebFetcher>(u"t"_s));
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(failureText(outcome)));
        // Six copies are the whole sample, so the record id read from the HTML page led to the
        // same holdings request as the JSON search would have. The HTML search is asked once.
        QCOMPARE(answer->copies.size(), 6);
        QCOMPARE(server.requestsTo(u"/opac/search"_s).size(), 1);
    }

    // Nothing under the ISBN: the title (and author) are asked, and the record chosen by them.
    void titleFallback()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Interlib);
        // Only the title finds anything; each ISBN form gets the empty answer. The answer holds
        // three records, so the lookup also has to choose among them without the help of a
        // matching ISBN.
        server.on(u"/opac/api/search"_s, [](const RecordedRequest &r) {
            return CannedReply::json(r.query.queryItemValue(u"q"_s) == u"星河渡口"
                                         ? sample(u"interlib/search_solr.json"_s)
                                         : sample(u"interlib/search_solr_empty.json"_s));
        });
        const auto provider = makeWebCatalogue(
            source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s), std::make_shared<WebFetcher>(u"t"_s));
        const HoldingsOutcome outcome = lookup(*provider, {u"7-9988-0099-2"_s, u"星河渡口"_s, u"林远舟"_s});
        const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        QVERIFY2(answer, qPrintable(failureText(outcome)));
        QVERIFY(answer->recordFound);
        QCOMPARE(answer->copies.size(), 6);
        QStringList asked;
        for (const RecordedRequest &r : server.requestsTo(u"/opac/api/search"_s))
            asked.append(r.query.queryItemValue(u"q"_s));
        // As typed, digits only, the ISBN-13, then the title.
        QCOMPARE(asked, (QStringList{u"7-9988-0099-2"_s, u"7998800992"_s, u"9787998800997"_s, u"星河渡口"_s}));
    }

    // 汇文 stalls now and then: the request times out at half the time left and is sent once more.
    void stalledLibsysIsAskedAgain()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Libsys);
        int searches = 0;
        // Only the first search is held back, for 5000 ms, which is longer than the whole lookup
        // may take. Success is thus possible only by giving it up and asking again.
        server.on(u"/uopac/s/search_result.action"_s, [&searches](const RecordedRequest &) {
            CannedReply r = html(sample(u"huiwen/search_result.html"_s));
            if (++searches == 1)
                r.delay = std::chrono::milliseconds(5000);
            return r;
        });
        HoldingsSource s = source(HoldingsSource::Kind::Libsys, server.baseUrl(), u"/uopac"_s);
        // With 4000 ms in all, the first try is given up after about 2000 ms and the second has
        // the rest. The elapsed time is checked against the same limit, so the repeat has to fit
        // inside the deadline and may not extend it.
        s.timeoutMs = 4000;
        const auto provider = makeWebCatalogue(s, std::make_shared<WebFetcher>(u"t"_s));
        QElapsedTimer clock;
        clock.start();
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        QVERIFY2(std::holds_alternative<HoldingsAnswer>(outcome), qPrintable(failureText(outcome)));
        QCOMPARE(searches, 2);
        QVERIFY(clock.elapsed() < s.timeoutMs);
    }

    // An expired token shows only when it is used, so the provider must fetch a new one and repeat
    // the refused call, but just once. Without that bound a site that refuses every token would be
    // asked without end.
    void tokenRefreshedOnce()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::TccOpac);
        int tokens = 0;
        server.on(u"/api/tcc-opac/SEG/system/user/getOpenApiAccessToken"_s, [&tokens](const RecordedRequest &) {
            ++tokens;
            return CannedReply::json(tokens == 1 ? R"({"code":200,"data":{"accessToken":"old"}})"_ba : kTccToken);
        });
        const auto provider = makeWebCatalogue(
            source(HoldingsSource::Kind::TccOpac, server.baseUrl(), u"/api/tcc-opac/SEG"_s),
            std::make_shared<WebFetcher>(u"t"_s));
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        QVERIFY2(std::holds_alternative<HoldingsAnswer>(outcome), qPrintable(failureText(outcome)));
        QCOMPARE(tokens, 2);

        // A token that expires at once every time: one refresh, then a named failure.
        server.on(u"/api/tcc-opac/SEG/search/"_s, CannedReply::json(R"({"code":1003})"));
        // A new provider and fetcher, so that no token from the first half is reused. With the
        // counter back at zero the handler starts again with the old token, and 2 means one fetch
        // and one refresh before the lookup gave up.
        const auto other = makeWebCatalogue(
            source(HoldingsSource::Kind::TccOpac, server.baseUrl(), u"/api/tcc-opac/SEG"_s),
            std::make_shared<WebFetcher>(u"t"_s));
        tokens = 0;
        const HoldingsOutcome failing = lookup(*other, kStarRiver);
        QVERIFY(std::holds_alternative<HoldingsFailure>(failing));
        QCOMPARE(tokens, 2);
    }

    // ---- Politeness --------------------------------------------------------------------------------

    // 200 readers asking for 50 books at one host: at most two requests in flight, starts
    // never closer than the interval, each book asked once.
    void burstIsPolite()
    {
        // Four readers share each book. A lookup takes two requests, search and holdings, so 50
        // books make 100 requests; at two in flight and 100 ms each that is about 5 s, well inside
        // the 60 s timeout set below.
        constexpr int kInterval = 30;
        constexpr int kBooks = 50;
        LoopbackServer server(LoopbackServer::Transport::Http);
        int inFlight = 0, maxInFlight = 0;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        QHash<QString, int> searchesPerBook;
        // Both kinds of request pass through here, so the number in flight and the arrival times
        // cover the host as a whole. A limit kept only for searches or only for holdings would
        // show up as a third request in flight.
        auto deferredReply = [&](QByteArray body) {
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            arrivals.append(clock.elapsed());
            CannedReply r = CannedReply::json(body);
            r.deferred = [&inFlight](std::function<void()> send) {
                // Longer than three intervals: only the in-flight limit keeps a third away.
                QTimer::singleShot(100, [&inFlight, send] {
                    // Counted down before the reply is sent, because the client may start its next
                    // request as soon as the reply arrives; the other order could count three
                    // where there were two.
                    --inFlight;
                    send();
                });
            };
            return r;
        };
        const QByteArray solr = sample(u"interlib/search_solr.json"_s);
        server.on(u"/opac/api/search"_s, [&](const RecordedRequest &r) {
            const QString q = r.query.queryItemValue(u"q"_s);
            ++searchesPerBook[q];
            // Each book's search answers with a record of that ISBN.
            QByteArray body = solr;
            // The ISBN in the record has to be the one asked for, or the lookup would not accept
            // the hit. The id becomes the last six digits, for example 801000 for 9787998801000,
            // which sends each book to a holdings path of its own.
            body.replace("978-7-9988-0012-6", q.toLatin1());
            body.replace("\"id\":\"7700123\"", QByteArray("\"id\":\"" + q.right(6).toLatin1() + '"'));
            return deferredReply(body);
        });
        const QByteArray holding = sample(u"interlib/holding.json"_s);
        for (int b = 0; b < kBooks; ++b) {
            const QString isbn = isbnFor(b);
            // The path has to be made in the same way as the id in the search answer. The six
            // digits contain the book's number, so no two books meet on one path.
            server.on(u"/opac/api/holding/"_s + isbn.right(6), [&, holding](const RecordedRequest &) {
                return deferredReply(holding);
            });
        }
        HoldingsSource s = source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s);
        s.minIntervalMs = kInterval;
        s.timeoutMs = 60000;
        const auto provider = makeWebCatalogue(s, std::make_shared<WebFetcher>(u"t"_s));
        MemoryAnswers store;
        AnswerCache cache(store, CacheTimes{});
        int answered = 0, ok = 0;
        // All 200 calls are made before the event loop runs, so no answer can have reached the
        // store yet. One search for each book therefore means that the cache joined readers who
        // were waiting for the same book, and not that later ones found a stored row.
        for (int reader = 0; reader < 200; ++reader) {
            const QString isbn = isbnFor(reader % kBooks);
            cache.fetch(u"XL"_s, isbn, *provider, {isbn, {}, {}}, [&](CachedOutcome o) {
                ++answered;
                if (const auto *a = std::get_if<HoldingsAnswer>(&o.outcome); a && a->copies.size() == 6)
                    ++ok;
            });
        }
        // Each reader has to be answered, including those who were joined to another's lookup, and
        // each with the full 6 copies.
        QVERIFY(QTest::qWaitFor([&] { return answered == 200; }, 60000));
        QCOMPARE(ok, 200);
        QCOMPARE(searchesPerBook.size(), kBooks);
        for (auto it = searchesPerBook.cbegin(); it != searchesPerBook.cend(); ++it)
            QCOMPARE(it.value(), 1);
        QCOMPARE(server.requests().size(), 2 * kBooks);
        QVERIFY2(maxInFlight <= 2, qPrintable(QString::number(maxInFlight)));
        // Starts are measured where they arrive; loopback delivery may bunch two a little.
        for (qsizetype i = 1; i < arrivals.size(); ++i)
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= kInterval - 10,
                     qPrintable(u"requests %1 and %2 were %3 ms apart"_s.arg(i - 1).arg(i).arg(arrivals[i] - arrivals[i - 1])));
    }

    // Two libraries on one host with different intervals: a request never starts sooner
    // after one with a longer interval than that interval allows.
    void sharedHostKeepsTheLongerInterval()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        server.on(u"/x"_s, [&](const RecordedRequest &) {
            arrivals.append(clock.elapsed());
            return CannedReply::json("{}");
        });
        WebFetcher fetcher(u"t"_s);
        QUrl url = server.baseUrl();
        url.setPath(u"/x"_s);
        int answered = 0;
        WebRequest request;
        request.url = url;
        // The request with the long interval goes first and the one with none right after it.
        // Going by the newcomer's own interval would send it at once; the host has to remember the
        // 300 ms owed after the first. The check allows 20 ms for delivery.
        fetcher.fetch(request, HostPolicy{300, false}, QDeadlineTimer(5000), [&](WebReply) { ++answered; });
        fetcher.fetch(request, HostPolicy{0, false}, QDeadlineTimer(5000), [&](WebReply) { ++answered; });
        QVERIFY(QTest::qWaitFor([&] { return answered == 2; }, 5000));
        QCOMPARE(arrivals.size(), 2);
        QVERIFY2(arrivals[1] - arrivals[0] >= 280, qPrintable(QString::number(arrivals[1] - arrivals[0])));
    }

    // A queue that cannot reach a request before its deadline answers at once: busy, or
    // the older answer the cache has, with its age.
    void deadlineAnsweredAtOnce()
    {
        LoopbackServer server(LoopbackServer::Transport::Http);
        serveFamily(server, HoldingsSource::Kind::Interlib);
        HoldingsSource s = source(HoldingsSource::Kind::Interlib, server.baseUrl(), u"/opac"_s);
        s.minIntervalMs = 400;
        s.timeoutMs = 1000;
        const auto provider = makeWebCatalogue(s, std::make_shared<WebFetcher>(u"t"_s));
        // Four lookups at once: two requests each, 400 ms apart; the later ones cannot start in time.
        QList<std::optional<HoldingsOutcome>> outcomes(4);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> when(4, -1);
        for (int i = 0; i < 4; ++i)
            provider->lookup({u"9787998800126"_s, {}, {}}, [&, i](HoldingsOutcome o) {
                outcomes[i] = std::move(o);
                when[i] = clock.elapsed();
            });
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto &o) { return o.has_value(); }); }, 5000));
        int busy = 0;
        for (int i = 0; i < 4; ++i) {
            // The slack beyond the deadline is 150 ms, less than half an interval, so a lookup
            // that waited for one more turn in the queue would be caught.
            QVERIFY2(when[i] <= s.timeoutMs + 150, qPrintable(QString::number(when[i])));
            if (const auto *f = std::get_if<HoldingsFailure>(&*outcomes[i]); f && f->kind == FailureKind::Busy) {
                ++busy;
                QCOMPARE(f->message(), u"图书馆系统繁忙，请稍后再试"_s);
            }
        }
        QVERIFY(busy >= 2);

        // With an expired answer in the cache, busy gives that answer and its age.
        MemoryAnswers store;
        HoldingsAnswer old;
        old.recordFound = true;
        old.copies = {RemoteCopy{HoldingState::OnShelf, u"在馆"_s, {}, {}, {}, {}, {}}};
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Three days are 259200 s. The row is written in the cache's own encoding and counts as
        // expired under the default times, so the cache asks the provider first and falls back to
        // the row only when that fails as busy.
        store.putAt(u"XL"_s, u"9787998800127"_s, now - 3 * 86400 * 1000LL, false, AnswerCache::encode(old));
        AnswerCache cache(store, CacheTimes{});
        // A fresh fetcher has no memory of the requests made above, so the queue's length is
        // decided by the three lookups that follow: they take the starts at about 0, 400 and 800
        // ms, and the next would fall after the deadline.
        const auto blocked = makeWebCatalogue(s, std::make_shared<WebFetcher>(u"t"_s));
        // Fill the queue first.
        for (int i = 0; i < 3; ++i)
            blocked->lookup({u"9787998800126"_s, {}, {}}, [](HoldingsOutcome) {});
        std::optional<CachedOutcome> got;
        // The edition differs from the one the queue was filled with, so this is a request of its
        // own. The age is compared with "at least", since time goes on between storing the row and
        // reading it.
        cache.fetch(u"XL"_s, u"9787998800127"_s, *blocked, {u"9787998800127"_s, {}, {}},
                    [&](CachedOutcome o) { got = std::move(o); });
        QVERIFY(QTest::qWaitFor([&] { return got.has_value(); }, 3000));
        QVERIFY(got->cacheHit);
        QVERIFY(got->ageSeconds >= 3 * 86400);
        QVERIFY(std::holds_alternative<HoldingsAnswer>(got->outcome));
    }

    // Modern TLS is asked as usual; a host offering only plain RSA key exchange is refused
    // unless its source says tls_legacy, and then for that host alone.
    void tlsWithoutForwardSecrecyIsRefused()
    {
        // Serves as the control: the same fetcher has to reach an ordinary HTTPS server without
        // the legacy setting, so a refusal further down cannot come from TLS failing altogether.
        LoopbackServer modern(LoopbackServer::Transport::Https);
        modern.on(u"/x"_s, CannedReply::json("{}"));
        RsaOnlyServer legacy;
        if (!legacy.start())
            QSKIP("no plain-RSA cipher or no openssl tool here");
        WebFetcher fetcher(u"t"_s);
        // Both servers' certificates are trusted, so the refusal can only be about the key
        // exchange. Without this the legacy server would be turned down for its certificate and
        // the test would pass for the wrong reason.
        fetcher.setCaCertificates(modern.caCertificates() + legacy.certificates());
        QUrl modernUrl = modern.baseUrl();
        modernUrl.setPath(u"/x"_s);
        const WebReply ok = fetchOnce(fetcher, modernUrl, HostPolicy{0, false});
        QVERIFY2(ok.outcome == WebReply::Outcome::Answered && ok.status == 200, qPrintable(ok.detail));
        // The strict request goes before the permitted one to the same host and must end with the
        // Tls outcome, which is distinct from a timeout. The second differs only in the policy's
        // flag, so the flag alone makes it succeed.
        const WebReply refused = fetchOnce(fetcher, legacy.url(), HostPolicy{0, false});
        QVERIFY2(refused.outcome == WebReply::Outcome::Tls, qPrintable(refused.detail));
        const WebReply allowed = fetchOnce(fetcher, legacy.url(), HostPolicy{0, true});
        QVERIFY2(allowed.outcome == WebReply::Outcome::Answered && allowed.status == 200, qPrintable(allowed.detail));
    }

    // ---- The server's answer ----------------------------------------------------------------------

    void answerCarriesBranchAndUnknownState()
    {
        // Builds the answer by hand and turns it into JSON with no server involved. The states are
        // unknown, as from a catalogue that lists its copies but does not say whether they are in.
        RemoteCheck check;
        check.library.code = u"XL"_s;
        check.library.name = u"溪岭市图书馆"_s;
        check.query = kStarRiver;
        HoldingsAnswer unknown;
        unknown.recordFound = true;
        unknown.copies = {RemoteCopy{HoldingState::Unknown, u"馆藏"_s, u"I247"_s, u"二楼"_s, {}, {}, u"东湖分馆"_s},
                          RemoteCopy{HoldingState::Unknown, u"馆藏"_s, u"I247"_s, u"一楼"_s, {}, {}, {}}};
        QJsonObject result
            = RemoteHoldings::answerJson(check, u"SRU"_s, {unknown, false, 0}).value(u"library_result"_s).toObject();
        // Three cases have to stay apart: true, false, and no entry at all. Reporting false here
        // would tell a reader that the book is out when nothing is known, though the number of
        // copies is still given.
        QVERIFY2(!result.contains(u"available"_s), "no copy's state is known: available must be left out");
        QCOMPARE(result.value(u"copies_total"_s).toInt(), 2);
        const QJsonArray holdings = result.value(u"holdings"_s).toArray();
        QCOMPARE(holdings[0].toObject().value(u"branch"_s).toString(), u"东湖分馆"_s);
        // An empty branch is left out and not written as an empty string, so a client can test for
        // the key alone.
        QVERIFY(!holdings[1].toObject().contains(u"branch"_s));

        // One copy with a known state is enough for the entry to appear. It is false, as the known
        // copy is on loan and the two unknown ones are not counted as available.
        unknown.copies.append(RemoteCopy{HoldingState::OnLoan, u"借出"_s, {}, {}, u"2026-04-01"_s, {}, {}});
        result = RemoteHoldings::answerJson(check, u"SRU"_s, {unknown, false, 0}).value(u"library_result"_s).toObject();
        QCOMPARE(result.value(u"available"_s), QJsonValue(false));
    }

    // The whole path through lendwise-server: /api/book_page for web catalogue libraries,
    // the branch entry, the cache, the User-Agent and a named failure.
    void bookPageThroughTheServer()
    {
        LoopbackServer standin(LoopbackServer::Transport::Http);
        serveOpacFamilies(standin);
        standin.on(u"/blocked/search"_s, html(sample(u"interlib/verification.html"_s)));
        const QString base = standin.baseUrl().toString();
        // Builds a library entry and sets its interval to zero, since the default of one second
        // between requests would slow down each page. The source object is taken by value, so the
        // insert changes only this entry.
        auto library = [](const QString &code, QJsonObject source) {
            source.insert(u"min_interval_ms"_s, 0);
            return QJsonObject{{u"code"_s, code}, {u"name"_s, QString(u"溪岭 "_s + code)}, {u"holdings_source"_s, source}};
        };
        const QJsonArray libraries{
            library(u"XL"_s, {{u"type"_s, u"interlib"_s}, {u"base_url"_s, QString(base + u"/opac"_s)}}),
            library(u"XLDH"_s, {{u"type"_s, u"interlib"_s}, {u"base_url"_s, QString(base + u"/opac"_s)}, {u"branch"_s, u"DH"_s}}),
            library(u"KIDS"_s, {{u"type"_s, u"ilas"_s}, {u"base_url"_s, QString(base + u"/prod-api"_s)},
                                {u"referer"_s, QString(base + u"/opac/"_s)}}),
            library(u"WALL"_s, {{u"type"_s, u"interlib"_s}, {u"base_url"_s, QString(base + u"/blocked"_s)},
                                {u"search"_s, u"html"_s}}),
        };
        const QJsonArray editions{QJsonObject{{u"isbn"_s, u"9787998800126"_s}, {u"title"_s, u"星河渡口"_s},
                                              {u"author"_s, u"林远舟"_s}, {u"publisher"_s, u"示例文艺出版社"_s}}};
        ServerProcess server;
        // The import comes before the start so that the server finds the libraries and the edition
        // when it opens its data.
        const auto imported = server.importJson(
            QJsonDocument(QJsonObject{{u"libraries"_s, libraries}, {u"editions"_s, editions}}).toJson());
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(server.start({u"--operator-contact"_s, u"mailto:ops@example.org"_s}), qPrintable(server.error()));

        QNetworkAccessManager nam;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(server.caCertificates());
        // Posts one book_page request and waits for its answer. If none comes within 20 s an empty
        // object is returned; its values read as empty or zero, so the comparison that follows
        // fails and prints them. The reply is released through deleteLater, which is safe to call
        // from within the event handling.
        auto page = [&](const QString &code) {
            QNetworkRequest request(server.baseUrl().resolved(QUrl(u"/api/book_page"_s)));
            request.setSslConfiguration(ssl);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            QNetworkReply *reply = nam.post(request, QJsonDocument(QJsonObject{{u"isbn"_s, u"9787998800126"_s},
                                                                              {u"title"_s, u"星河渡口"_s},
                                                                              {u"code"_s, code}})
                                                         .toJson());
            const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000);
            const QJsonObject answer = finished ? QJsonDocument::fromJson(reply->readAll()).object() : QJsonObject();
            reply->deleteLater();
            return answer;
        };
        const QJsonObject first = page(u"XL"_s);
        const QJsonObject result = first.value(u"library_result"_s).toObject();
        QVERIFY2(result.value(u"status"_s).toString() == u"ok", QJsonDocument(first).toJson().constData());
        QCOMPARE(result.value(u"copies_total"_s).toInt(), 6);
        QCOMPARE(result.value(u"copies_available"_s).toInt(), 3);
        QCOMPARE(result.value(u"available"_s), QJsonValue(true));
        QCOMPARE(result.value(u"source"_s).toString(), u"图创 Interlib · 实时"_s);
        QStringList branches;
        // The branches are gathered from all copies, because their order in the answer is not what
        // this test is about.
        for (const QJsonValue h : result.value(u"holdings"_s).toArray())
            branches.append(h[u"branch"_s].toString());
        QVERIFY2(branches.contains(u"溪岭市图书馆东湖分馆"_s), qPrintable(branches.join(u',')));
        const qsizetype asked = standin.requests().size();
        QVERIFY(standin.requests().first().header("User-Agent").endsWith("(+mailto:ops@example.org)"));

        // Asked again: from the cache, the catalogue not asked.
        QCOMPARE(page(u"XL"_s).value(u"cache_hit"_s).toBool(), true);
        QCOMPARE(standin.requests().size(), asked);

        const QJsonObject branch = page(u"XLDH"_s).value(u"library_result"_s).toObject();
        QCOMPARE(branch.value(u"copies_total"_s).toInt(), 1);
        QCOMPARE(branch.value(u"copies_available"_s).toInt(), 1);
        const QJsonObject kids = page(u"KIDS"_s).value(u"library_result"_s).toObject();
        QCOMPARE(kids.value(u"copies_total"_s).toInt(), 4);

        // The challenge page reaches the reader as a message in the library's result, and the
        // request as a whole still succeeds. The text names the cause, so it is not mistaken for a
        // book that is not held.
        const QJsonObject wall = page(u"WALL"_s).value(u"library_result"_s).toObject();
        QCOMPARE(wall.value(u"status"_s).toString(), u"error"_s);
        QCOMPARE(wall.value(u"error"_s).toString(), u"图书馆网站要求人工验证，暂时无法自动查询"_s);
    }

    // probe, for a web catalogue: the settings, a warning for plain http, each request with
    // its status, the answer's first lines and the setting to check. The stand-in runs
    // as a process of its own, since probe is waited for.
    void probeShowsTheRequests()
    {
        QProcess standin;
        standin.start(QStringLiteral(LENDWISE_OPAC_STANDIN), QStringList());
        QVERIFY(standin.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(standin.readLine()).trimmed();
        QVERIFY2(line.startsWith(u"listening on http://127.0.0.1:"_s), qPrintable(line));
        // std::size counts the closing zero of the literal, hence the minus one: 14 − 1 = 13
        // characters are cut off, and the address remains.
        const QString base = line.mid(qsizetype(std::size("listening on ")) - 1);
        ServerProcess server;
        const QJsonArray libraries{
            QJsonObject{{u"code"_s, u"KIDS"_s},
                        {u"name"_s, u"溪岭市少年儿童图书馆"_s},
                        {u"holdings_source"_s,
                         QJsonObject{{u"type"_s, u"ilas"_s},
                                     {u"base_url"_s, QString(base + u"/prod-api"_s)},
                                     {u"referer"_s, QString(base + u"/wrong/"_s)}}}}};
        QVERIFY(server.importJson(QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson()).exitCode == 0);
        const auto failing = server.command({u"probe"_s, u"KIDS"_s, u"9787998800126"_s});
        standin.kill();
        standin.waitForFinished();
        // Exit code 3 tells a failed probe apart from success, so a script can use it without
        // reading the text. Output and errors are printed together, as either may hold the reason.
        QVERIFY2(failing.exitCode == 3, qPrintable(failing.output + failing.errors));
        const QStringList shownTexts{QString(u"ilas "_s + base + u"/prod-api"_s), u"warning: base_url is plain http"_s,
                                     QString(u"GET "_s + base + u"/prod-api/bookSearch/search?searchKey=9787998800126"_s),
                                     u"→ 200 application/json"_s, u"认证失败"_s, u"hint: check base_url, referer"_s,
                                     u"图书馆系统的地址或设置有误"_s};
        for (const QString &shown : shownTexts)
            QVERIFY2(failing.output.contains(shown), qPrintable(shown + u" not in:\n"_s + failing.output));
    }

    // A library with credentials on a plain-http base stops the server's start.
    void plainHttpCredentialsRefusedAtStart()
    {
        // The check must come at start and not at the first lookup, so that an operator sees the
        // mistake at once. Nothing needs to listen at the address, as it is not asked.
        ServerProcess server;
        const QJsonArray libraries{QJsonObject{
            {u"code"_s, u"XL"_s},
            {u"name"_s, u"溪岭市图书馆"_s},
            {u"holdings_source"_s,
             QJsonObject{{u"type"_s, u"interlib"_s}, {u"base_url"_s, u"http://127.0.0.1:9/opac"_s}}}}};
        QVERIFY(server.importJson(QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson()).exitCode == 0);
        const QString file = server.dataDir() + u"/credentials.json"_s;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The entry is keyed by the library's code and has to match the imported one. Under
        // another code it would not belong to this library, and the plain-http base would be no
        // reason to refuse.
        f.write(R"({"XL": {"user": "u", "password": "s3cret"}})");
        f.close();
        // Readable by the server's account alone, so that only the plain-http base refuses it.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!server.start({u"--credentials"_s, file}));
        // The reason may have been printed as the error of starting or written to the log, so
        // either is accepted; what matters is that the operator can read why.
        QVERIFY2(server.error().contains(u"plain http"_s) || server.log().contains(u"plain http"_s),
                 qPrintable(server.error() + server.log()));
    }

    // Credentials are never sent over plain http: such a source is refused, by name.
    void credentialsNeverOverPlainHttp()
    {
        // The same rule one layer down, without a server process: the registry is given
        // credentials for XL alone. It still hands out a provider and not null, and the refusal
        // arrives as the lookup's outcome, so callers need no separate path for it.
        ProviderRegistry registry({{u"XL"_s, Credentials{u"u"_s, u"p"_s}}});
        const QByteArray config = R"({"type":"interlib","base_url":"http:\/\/127.0.0.1:9/opac"})";
        HoldingsProvider *provider = registry.provider(u"XL"_s, config);
        QVERIFY(provider);
        const HoldingsOutcome outcome = lookup(*provider, kStarRiver);
        const auto *f = std::get_if<HoldingsFailure>(&outcome);
        QVERIFY(f);
        QCOMPARE(f->kind, FailureKind::Config);
        // The detail has to name plain http, because Config alone could also mean a wrong address.
        // Nothing listens there, and a connection failure would not contain these words.
        QVERIFY(f->detail.contains(u"plain http"_s));
        // Without credentials the same address is asked.
        QVERIFY(registry.provider(u"OTHER"_s, config) != nullptr);
    }

private:
    static QString isbnFor(int book)
    {
        // The nine fixed digits and a number from 100 to 149 make twelve for the 50 books in use.
        // Starting at 100 keeps the number at three digits; a book number above 899 would make the
        // string too long.
        const QString twelve = u"978799880"_s + QString::number(100 + book);
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += twelve.at(i).digitValue() * (i % 2 ? 3 : 1);
        // The ISBN-13 check digit, from weights 1 and 3 in turn. Book 0 is 978799880100 with the
        // sum 130, where 10 − 0 would give 10; the outer remainder makes it 0, so the result is
        // 9787998801000. Book 1 has the sum 133 and ends in 7.
        return twelve + QString::number((10 - sum % 10) % 10);
    }
};

// The guiless main gives the tests an event loop without needing a display. The moc output has to
// be included below it, since the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestServiceOpac)
#include "tst_service_opac.moc"
