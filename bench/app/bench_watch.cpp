// The watch list's cost, against a real lendwise-server with the sample catalogue, 50 books
// watched at three libraries each (150 book-page requests a round).
//
// watch_round_50_books_cpu_ms: the CPU time (all threads of this process) of one round of the
// WatchList in-process, from "立即检查" to the round's end; the median of five rounds after a
// first one that filled the server's answer cache. The server's own CPU is not counted.
//
// watch_background_rss and watch_idle_wakeups_per_minute: the real `lendwise --background`
// with those 50 books in its settings, no window and no session bus. RSS is VmRSS once the
// start's round is over and memory has stayed put; wake-ups are the context switches
// (voluntary and not, every thread, from /proc) over one minute between rounds.
//
// Prints "figure: NAME = VALUE UNIT" lines; exits non-zero only when it could not measure.

#include "bench_report.h"
#include "server_process.h"

#include "model/settings_keys.h"
#include "model/watch_list.h"
#include "platform/settings_store.h"
#include "server/backend.h"
#include "server/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <ctime>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

const char *const benchapp::kName = "bench_watch";

namespace {

using benchapp::figure;
using benchapp::median;
using benchapp::note;
using benchapp::samples;

constexpr int kBooks = 50;
constexpr int kLibrariesPerBook = 3;
constexpr int kIdleSeconds = 60;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The first editions of the sample catalogue, each at the first three of its libraries.
QList<WatchedBook> sampleWatchList()
{
    QFile file(ServerProcess::samplePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject catalogue = QJsonDocument::fromJson(file.readAll()).object();
    QList<Library> libraries;
    for (const QJsonValue &value : catalogue.value("libraries"_L1).toArray()) {
        const QJsonObject o = value.toObject();
        libraries.append({o.value("code"_L1).toString(), o.value("name"_L1).toString()});
        if (libraries.size() == kLibrariesPerBook)
            break;
    }
    QList<WatchedBook> out;
    for (const QJsonValue &value : catalogue.value("editions"_L1).toArray()) {
        const QJsonObject o = value.toObject();
        Book book;
        book.isbn = o.value("isbn"_L1).toString().remove(u'-');
        book.bookId = book.isbn;
        book.title = o.value("title"_L1).toString();
        book.author = o.value("author"_L1).toString();
        book.publisher = o.value("publisher"_L1).toString();
        book.pubdate = o.value("pubdate"_L1).toString();
        out.append({book, libraries, false});
        if (out.size() == kBooks)
            break;
    }
    return out;
}

qint64 statusField(qint64 pid, const QByteArray &field, const QString &task = {})
{
    QFile status(task.isEmpty() ? u"/proc/%1/status"_s.arg(pid) : u"/proc/%1/task/%2/status"_s.arg(pid).arg(task));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Every thread's context switches, voluntary and not.
qint64 contextSwitches(qint64 pid)
{
    qint64 total = 0;
    const QStringList tasks = QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks)
        total += std::max<qint64>(statusField(pid, "voluntary_ctxt_switches", task), 0)
            + std::max<qint64>(statusField(pid, "nonvoluntary_ctxt_switches", task), 0);
    return total;
}

int bookPageRequests(const ServerProcess &server)
{
    return int(server.log().count(u"/api/book_page"_s));
}

std::optional<double> roundCpu(ServerProcess &server, const QList<WatchedBook> &books)
{
    QNetworkAccessManager network;
    const HttpClient http(&network, server.caCertificates());
    const Timing timing;
    const Backend backend(server.baseUrl(), &http, timing);
    WatchList list(backend, nullptr, nullptr, timing);
    QSignalSpy finished(&list, &WatchList::roundFinished);
    for (const WatchedBook &watched : books)
        list.watch(watched.book, watched.libraries);
    if (!finished.wait(120'000)) {
        note(u"the first round did not finish"_s);
        return std::nullopt;
    }
    for (const WatchRow &row : list.rows()) {
        if (row.stateLine.startsWith(u"查询失败"_s)) {
            note(u"a check failed: "_s + row.title);
            return std::nullopt;
        }
    }
    std::vector<double> rounds;
    for (int i = 0; i < 5; ++i) {
        finished.clear();
        const double before = cpuMs();
        list.checkNow();
        if (!finished.wait(120'000)) {
            note(u"a round did not finish"_s);
            return std::nullopt;
        }
        rounds.push_back(cpuMs() - before);
    }
    samples("round cpu ms", rounds);
    return median(rounds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Lendwise"_s);
    QCoreApplication::setApplicationName(u"Lendwise"_s);

    ServerProcess server;
    if (const auto imported = server.import(ServerProcess::samplePath()); imported.exitCode != 0) {
        note(u"the sample catalogue did not import: "_s + imported.errors);
        return 1;
    }
    // The background part counts book-page requests in the access log.
    if (!server.start({u"--access-log"_s, u"-"_s})) {
        note(server.error());
        return 1;
    }
    const QList<WatchedBook> books = sampleWatchList();
    if (books.size() != kBooks) {
        note(u"the sample catalogue has too few editions"_s);
        return 1;
    }

    const std::optional<double> cpu = roundCpu(server, books);
    if (!cpu)
        return 1;
    figure("watch_round_50_books_cpu_ms", *cpu, "ms", 1);

    // The real application started at login: its settings hold the 50 books.
    QTemporaryDir home;
    const QString config = home.filePath(u"config"_s);
    {
        SettingsStore settings(config + u"/Lendwise/Lendwise.conf"_s);
        settings.setData(SettingsKeys::watchedBooks, WatchList::encode(books));
        settings.flush();
    }
    QFile certificate(home.filePath(u"ca.pem"_s));
    if (!certificate.open(QIODevice::WriteOnly))
        return 1;
    for (const QSslCertificate &c : server.caCertificates())
        certificate.write(c.toPem());
    certificate.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, config);
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // No bus at all: D-Bus would otherwise autolaunch a daemon for us.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/lendwise-bench"_s);
    environment.remove(u"DISPLAY"_s);
    const int before = bookPageRequests(server);
    QProcess lendwise;
    lendwise.setProcessEnvironment(environment);
    lendwise.setStandardOutputFile(QProcess::nullDevice());
    lendwise.setStandardErrorFile(home.filePath(u"lendwise.log"_s));
    lendwise.start(QStringLiteral(LENDWISE_APP_EXECUTABLE),
                   {u"--background"_s, u"--server"_s, server.baseUrl().toString(), u"--ca-file"_s,
                    certificate.fileName()});
    if (!lendwise.waitForStarted(10'000)) {
        note(u"lendwise did not start"_s);
        return 1;
    }
    const qint64 pid = lendwise.processId();
    const auto stop = [&lendwise] {
        lendwise.terminate();
        if (!lendwise.waitForFinished(5000))
            lendwise.kill();
        lendwise.waitForFinished(5000);
    };

    // Its first round: every book at every library.
    const QDeadlineTimer roundDeadline(120'000);
    while (bookPageRequests(server) - before < kBooks * kLibrariesPerBook && !roundDeadline.hasExpired()
           && lendwise.state() == QProcess::Running)
        QThread::msleep(100);
    if (bookPageRequests(server) - before < kBooks * kLibrariesPerBook) {
        QFile log(home.filePath(u"lendwise.log"_s));
        note(u"lendwise --background did not check its books; its log:\n"_s
             + QString::fromUtf8(log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray()));
        stop();
        return 1;
    }
    // RSS once it has stayed within 64 KB for two seconds.
    qint64 rss = statusField(pid, "VmRSS");
    for (int settled = 0; settled < 4 && lendwise.state() == QProcess::Running;) {
        QThread::msleep(500);
        const qint64 now = statusField(pid, "VmRSS");
        settled = std::abs(now - rss) <= 64 ? settled + 1 : 0;
        rss = now;
    }
    figure("watch_background_rss", double(rss) / 1024.0, "MB", 1);

    const qint64 switchesBefore = contextSwitches(pid);
    QThread::sleep(kIdleSeconds);
    const qint64 switchesAfter = contextSwitches(pid);
    const bool alive = lendwise.state() == QProcess::Running;
    stop();
    if (!alive) {
        note(u"lendwise --background ended on its own"_s);
        return 1;
    }
    figure("watch_idle_wakeups_per_minute", double(switchesAfter - switchesBefore) * 60.0 / kIdleSeconds,
           "per minute", 1);
    return 0;
}
