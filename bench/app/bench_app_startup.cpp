// Start-up time and memory of the real `lendwise` executable next to a minimal Qt Quick window
// (one Text, the same size), both as fresh processes under one private Xvfb and the same
// environment, the application talking to a real lendwise-server with the sample catalogue.
//
// First frame: with Qt's scene-graph timing categories on, every render loop prints a
// "time in renderer" line when the renderer draws and a "... rendered ..." line when the frame
// is done (after the swap under the threaded and basic loops). The first "rendered" line after
// the first "time in renderer" line is the first frame that drew something; frames the loop
// skipped because the window was not ready yet print no renderer line. Timed from just before
// the process is spawned to the moment that line is read from its standard error.
//
// Memory: VmRSS of the application on its home page at its second launch, after the cover
// warm-up (1.5 s after launch, the 100-book pool) has gone through the covers the first launch
// cached; read once RSS has stayed put for 2 s. The minimal window is read the same way, at its
// second launch too: each program's first launch leaves its shaders in Qt's and Mesa's caches.
//
// Both, first with Qt's default scene graph (OpenGL; under Xvfb that is Mesa's llvmpipe, whose
// memory and first-frame shader work count in both programs), then with QT_QUICK_BACKEND=
// software, whose figures carry a "_software" suffix.
//
// Prints "figure: NAME = VALUE UNIT" lines; exits non-zero only when it could not measure.

#include "bench_report.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLaunches = 5;
constexpr int kLaunchTimeoutMs = 15'000;
constexpr int kCoverCount = 100;
// The warm-up starts 1.5 s after launch; RSS is not read as settled before this.
constexpr qint64 kEarliestSettleMs = 4'000;
constexpr qint64 kSettleWindowMs = 2'000;
constexpr qint64 kSettleToleranceKb = 256;
constexpr qint64 kSettleBoundMs = 25'000;
// Long enough for the minimal window's first frame and its shader caches to be written.
constexpr unsigned long kMinimalFirstLaunchMs = 3'000;

using benchapp::median;
using benchapp::note;

// A private X server on a free display; -displayfd 1 makes it print the display number on
// its standard output once it accepts clients.
class Xvfb
{
public:
    ~Xvfb()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start()
    {
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(u"Xvfb"_s,
                        {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x900x24"_s, u"-nolisten"_s, u"tcp"_s});
        if (!m_process.waitForStarted(10'000))
            return false;
        QByteArray seen;
        const QDeadlineTimer deadline(15'000);
        while (!seen.contains('\n') && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))
                && m_process.state() != QProcess::Running)
                return false;
            seen += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int number = seen.trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_display = u":"_s + QString::number(number);
        return true;
    }

    const QString &display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

struct Program
{
    const char *name;
    QString path;
    QStringList arguments;
};

// One launch to its first frame; the milliseconds from spawn, or nothing.
std::optional<double> firstFrameMs(const Program &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);

    QElapsedTimer clock;
    clock.start();
    process.start(program.path, program.arguments);

    std::optional<double> result;
    bool rendererSeen = false;
    QByteArray pending;
    QByteArray tail; // the last lines, for a report when no frame came
    const QDeadlineTimer deadline(kLaunchTimeoutMs);
    while (!result && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (process.state() != QProcess::Running)
                break;
            continue;
        }
        pending += process.readAllStandardError();
        const qint64 readAt = clock.nsecsElapsed();
        qsizetype end;
        while (!result && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            tail = (tail + line + '\n').right(2000);
            if (line.startsWith("qt.scenegraph.time.renderer:"))
                rendererSeen = true;
            else if (rendererSeen && line.startsWith("qt.scenegraph.time.renderloop:") && line.contains("rendered"))
                result = double(readAt) / 1e6;
        }
    }

    if (!result)
        note(u"%1 showed no frame within %2 ms; its last output:\n"_s.arg(QString::fromLatin1(program.name))
                 .arg(kLaunchTimeoutMs)
             + QString::fromUtf8(tail + pending));
    process.kill();
    process.waitForFinished(5000);
    return result;
}

// A field of /proc/PID/status ("VmRSS:", kB) or /proc/PID/io ("rchar:", bytes).
std::optional<qint64> procField(qint64 pid, const char *file, const QByteArray &field)
{
    QFile status(u"/proc/%1/%2"_s.arg(pid).arg(QString::fromLatin1(file)));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return std::nullopt;
}

class RunningProgram
{
public:
    RunningProgram(const Program &program, const QProcessEnvironment &environment, const QString &log)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(log, QIODevice::Append);
        m_process.setStandardErrorFile(log, QIODevice::Append);
        m_clock.start();
        m_process.start(program.path, program.arguments);
        m_process.waitForStarted(10'000);
    }

    ~RunningProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Terminated, not killed, so that the application leaves its files as a reader's would.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
};

// VmRSS in kB once it has stayed within the tolerance for the settle window, not before
// kEarliestSettleMs and, when `warmupBytes` is given, not before the process has read that
// much more (rchar) since just before the warm-up is due: the cached covers were gone through.
// At the bound, the last value with a note.
std::optional<qint64> settledResidentKb(const char *name, RunningProgram &program, qint64 warmupBytes = 0)
{
    const QString who = QString::fromLatin1(name);
    std::vector<std::pair<qint64, qint64>> samples; // (ms since launch, kB)
    std::optional<qint64> readBeforeWarmup;
    bool warmupSeen = warmupBytes == 0;
    while (program.running()) {
        QThread::msleep(100);
        const qint64 now = program.elapsedMs();
        const std::optional<qint64> kb = procField(program.pid(), "status", "VmRSS:");
        const std::optional<qint64> read = procField(program.pid(), "io", "rchar:");
        if (!kb)
            break;
        samples.emplace_back(now, *kb);
        if (read && now < 1'400)
            readBeforeWarmup = read;
        if (!warmupSeen && read && readBeforeWarmup && *read - *readBeforeWarmup >= warmupBytes * 9 / 10)
            warmupSeen = true;

        bool settled = false;
        if (warmupSeen && now >= kEarliestSettleMs && now - samples.front().first >= kSettleWindowMs) {
            qint64 low = *kb;
            qint64 high = *kb;
            for (const auto &[at, value] : samples) {
                if (at >= now - kSettleWindowMs) {
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            }
            settled = high - low <= kSettleToleranceKb;
        }
        const bool bound = now >= kSettleBoundMs;
        if (settled || bound) {
            if (settled)
                note(u"%1: RSS settled at %2 ms after launch"_s.arg(who).arg(now));
            else if (!warmupSeen)
                note(u"%1: the cover warm-up was not seen reading the cache within %2 ms; taking the last value"_s
                         .arg(who)
                         .arg(kSettleBoundMs));
            else
                note(u"%1: RSS still moving after %2 ms; taking the last value"_s.arg(who).arg(kSettleBoundMs));
            if (qEnvironmentVariableIsSet("LENDWISE_BENCH_RSS_TRACE")) {
                QStringList trace;
                for (const auto &[at, value] : samples)
                    trace.append(u"%1:%2"_s.arg(at).arg(value / 1024));
                note(u"RSS trace (ms:MB) "_s + trace.join(u' '));
            }
            return *kb;
        }
    }
    note(u"%1 exited before its memory could be read"_s.arg(who));
    return std::nullopt;
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(path).entryInfoList({u"*.cover"_s}, QDir::Files))
        total += file.size();
    return total;
}

QString coverFolder(const QString &cacheHome)
{
    return cacheHome + u"/Lendwise/RecommendationCovers"_s;
}

int coverFiles(const QString &cacheHome)
{
    return int(QDir(coverFolder(cacheHome)).entryList({u"*.cover"_s}, QDir::Files).size());
}

// The same variables for both programs: the private display, the XCB platform, the scene
// graph backend (empty: Qt's default, OpenGL), private XDG folders, and a session bus address
// that leads nowhere (no D-Bus autolaunch).
QProcessEnvironment environmentFor(const QString &display, const QString &backend, const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_LOGGING_RULES"_s);
    environment.remove(u"QT_QUICK_BACKEND"_s);
    if (!backend.isEmpty())
        environment.insert(u"QT_QUICK_BACKEND"_s, backend);
    environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    for (const auto &[variable, folder] :
         {std::pair{u"XDG_CONFIG_HOME"_s, u"config"_s}, std::pair{u"XDG_CACHE_HOME"_s, u"cache"_s},
          std::pair{u"XDG_DATA_HOME"_s, u"data"_s}, std::pair{u"XDG_RUNTIME_DIR"_s, u"runtime"_s}}) {
        const QString path = root + u'/' + folder;
        QDir().mkpath(path);
        environment.insert(variable, path);
    }
    QFile::setPermissions(root + u"/runtime"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + root + u"/runtime/no-bus"_s);
    return environment;
}

// A ratio to two places, times and sizes to one.
void figure(const char *name, const char *suffix, double value, const char *unit)
{
    benchapp::figure(QByteArray(name).append(suffix).constData(), value, unit, std::strcmp(unit, "x") == 0 ? 2 : 1);
}

// Both figures for one scene graph backend, under `root`; false when something could not be
// measured.
bool measure(const Program &lendwise, const Program &minimal, const QString &display, const QString &backend,
             const char *suffix, const QString &root)
{
    // --- Start-up: one unmeasured launch of each (shader and font caches), then alternating.
    QProcessEnvironment startEnvironment = environmentFor(display, backend, root + u"/start"_s);
    startEnvironment.insert(u"QT_LOGGING_RULES"_s,
                            u"qt.scenegraph.time.renderer.debug=true;qt.scenegraph.time.renderloop.debug=true"_s);
    std::vector<double> appMs;
    std::vector<double> minimalMs;
    bool measured = firstFrameMs(lendwise, startEnvironment) && firstFrameMs(minimal, startEnvironment);
    for (int i = 0; measured && i < kLaunches; ++i) {
        const std::optional<double> a = firstFrameMs(lendwise, startEnvironment);
        const std::optional<double> b = firstFrameMs(minimal, startEnvironment);
        measured = a && b;
        if (measured) {
            appMs.push_back(*a);
            minimalMs.push_back(*b);
        }
    }
    if (!measured)
        return false;
    for (const auto &[name, values] : {std::pair{"lendwise", &appMs}, std::pair{"minimal", &minimalMs}})
        benchapp::samples(QByteArray(name).append(suffix).append(" first frames").constData(), *values);
    const double appStart = median(appMs);
    const double minimalStart = median(minimalMs);
    figure("startup_first_frame_lendwise", suffix, appStart, "ms");
    figure("startup_first_frame_minimal_quick", suffix, minimalStart, "ms");
    figure("startup_first_frame_ratio", suffix, appStart / minimalStart, "x");

    // --- Memory: a first launch fills the cover cache, the second is measured.
    const QProcessEnvironment memoryEnvironment = environmentFor(display, backend, root + u"/memory"_s);
    const QString cacheHome = memoryEnvironment.value(u"XDG_CACHE_HOME"_s);
    const QString log = root + u"/memory.log"_s;
    {
        RunningProgram first(lendwise, memoryEnvironment, log);
        int count = -1;
        qint64 stableSince = 0;
        while (first.running() && first.elapsedMs() < 40'000) {
            QThread::msleep(200);
            const int now = coverFiles(cacheHome);
            if (now != count) {
                count = now;
                stableSince = first.elapsedMs();
            } else if (count >= kCoverCount && first.elapsedMs() - stableSince >= 1'000) {
                break;
            }
        }
        if (count < kCoverCount)
            note(u"the first launch cached %1 covers, not %2"_s.arg(count).arg(kCoverCount));
    }

    std::optional<qint64> appKb;
    {
        RunningProgram second(lendwise, memoryEnvironment, log);
        appKb = settledResidentKb("lendwise", second, folderBytes(coverFolder(cacheHome)));
    }
    // Unmeasured, like the application's first launch: otherwise the baseline compiles every
    // shader the application does not happen to share with it, and weighs megabytes more.
    {
        RunningProgram first(minimal, memoryEnvironment, log);
        QThread::msleep(kMinimalFirstLaunchMs);
    }
    std::optional<qint64> minimalKb;
    {
        RunningProgram baseline(minimal, memoryEnvironment, log);
        minimalKb = settledResidentKb("minimal", baseline);
    }
    if (!appKb || !minimalKb) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            note(u"their output:\n"_s + QString::fromUtf8(file.readAll().right(3000)));
        return false;
    }
    figure("memory_rss_lendwise_home_warm_covers", suffix, double(*appKb) / 1024, "MB");
    figure("memory_rss_minimal_quick", suffix, double(*minimalKb) / 1024, "MB");
    figure("memory_rss_lendwise_above_minimal", suffix, double(*appKb - *minimalKb) / 1024, "MB");
    return true;
}

} // namespace

const char *const benchapp::kName = "bench_app_startup";

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    ServerProcess server;
    if (const auto imported = server.import(ServerProcess::samplePath()); imported.exitCode != 0) {
        note(u"the sample catalogue did not import: "_s + imported.errors);
        return 1;
    }
    if (!server.start()) {
        note(server.error());
        return 1;
    }
    Xvfb xvfb;
    if (!xvfb.start()) {
        note(u"Xvfb did not start"_s);
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        note(u"no temporary folder"_s);
        return 1;
    }

    const Program lendwise{"lendwise",
                           QStringLiteral(LENDWISE_APP_EXECUTABLE),
                           {u"--server"_s, server.baseUrl().toString(), u"--ca-file"_s, server.certificatePath()}};
    const Program minimal{"minimal", QStringLiteral(LENDWISE_MINIMAL_WINDOW), {}};

    // Qt's default scene graph (OpenGL, here Mesa's software rasteriser), then Qt Quick's
    // software backend, whose memory is not a GL driver's.
    const bool opengl = measure(lendwise, minimal, xvfb.display(), QString(), "", dir.filePath(u"opengl"_s));
    const bool software
        = measure(lendwise, minimal, xvfb.display(), u"software"_s, "_software", dir.filePath(u"software"_s));
    return opengl && software ? 0 : 1;
}
