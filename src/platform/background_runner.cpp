/*
 * Keeps the wish to run in the background and start at login in step with whichever mechanism
 * provides it. setWanted passes the wish to the portal over the session bus, and the outcome comes
 * back in two steps: a method reply with the request's path or an error, then a Response signal
 * with the decision. An error, or a grant without autostart, leads to a desktop entry written
 * here. m_way records the stage reached, and m_pendingRequest the request whose answer is awaited.
 */
#include "platform/background_runner.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

BackgroundRunner::BackgroundRunner(QDBusConnection session, QStringList commandLine, QString autostartFolder,
                                   QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_commandLine(std::move(commandLine))
    , m_folder(std::move(autostartFolder))
{
}

QString BackgroundRunner::defaultAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart"_L1;
}

QString BackgroundRunner::entryPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kEntryName));
}

// An empty argument becomes "" so that it is not lost. Inside the quotes only four characters need
// a backslash, while a percent sign is doubled: a$b 5% becomes "a\$b 5%%".
QString BackgroundRunner::quotedExecArgument(const QString &argument)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    const bool plain = !argument.isEmpty()
        && std::none_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); })
        && !argument.contains(u'%');
    if (plain)
        return argument;
    QString out = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    // A percent sign is a field code unless doubled.
    return out.replace(u"%"_s, u"%%"_s);
}

// Two layers of escaping, in this order: each argument is quoted for Exec, then the joined line
// has its backslashes doubled. The argument a$b is "a\$b" after the first and "a\\$b" in the file.
QString BackgroundRunner::desktopEntry(const QStringList &commandLine)
{
    QStringList exec;
    for (const QString &argument : commandLine)
        exec.append(quotedExecArgument(argument));
    // The string escapes of entry values: a backslash is written twice.
    const QString execValue = exec.join(u' ').replace(u"\\"_s, u"\\\\"_s);
    return u"[Desktop Entry]\n"
           u"Type=Application\n"
           u"Name=Lendwise\n"_s
        + u"Comment="_s + QCoreApplication::translate("BackgroundRunner", "到馆提醒：有书可借时通知你") + u"\n"_s
        + u"Exec="_s + execValue + u"\n"_s
        + u"Icon=io.github.lendwise.Lendwise\n"
          u"Terminal=false\n"
          u"NoDisplay=true\n"
          u"X-GNOME-Autostart-enabled=true\n"_s;
}

// Acts on changes only: repeating true does nothing, even after a refusal or a failed write, until
// false has been set in between.
void BackgroundRunner::setWanted(bool wanted)
{
    if (m_wanted == wanted && m_decided)
        return;
    m_decided = true;
    m_wanted = wanted;
    if (wanted) {
        askPortal(true);
        return;
    }
    // Given up: the portal forgets our autostart, and our own entry goes.
    if (m_way == Way::Portal || m_way == Way::Asking)
        askPortal(false);
    // Done whatever m_way says, since an entry from an earlier run can exist while it is still
    // None.
    removeEntry();
    setWay(Way::None);
}

// Must match the path the portal builds from handle_token: the unique name :1.42 and the token
// lendwise77_1 end in request/1_42/lendwise77_1.
QString BackgroundRunner::requestPath(const QString &token) const
{
    // The portal's request objects live under the caller's unique name, ':' dropped and '.' as '_'.
    QString sender = m_session.baseService();
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
}

// With true, the outcome arrives later through onPortalResponse. With false, the autostart is only
// withdrawn: the reply is ignored and m_way is left to the caller. Without a bus, true goes
// straight to the desktop entry.
void BackgroundRunner::askPortal(bool autostart)
{
    if (!m_session.isConnected()) {
        if (autostart)
            writeEntry();
        return;
    }
    const QString token = u"lendwise%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++m_requests);
    const QString path = requestPath(token);
    if (autostart) {
        // Listened to before asking, so that an answer sent at once is not missed.
        if (!m_pendingRequest.isEmpty())
            m_session.disconnect(QString::fromLatin1(kPortalService), m_pendingRequest,
                                 QString::fromLatin1(kRequestInterface), u"Response"_s, this,
                                 SLOT(onPortalResponse(uint, QVariantMap)));
        m_pendingRequest = path;
        m_session.connect(QString::fromLatin1(kPortalService), path, QString::fromLatin1(kRequestInterface),
                          u"Response"_s, this, SLOT(onPortalResponse(uint, QVariantMap)));
        // Set before the call is sent, because onPortalResponse drops an answer that arrives in
        // any other state.
        setWay(Way::Asking);
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                       QString::fromLatin1(kPortalPath),
                                                       QString::fromLatin1(kBackgroundInterface), u"RequestBackground"_s);
    const QVariantMap options{
        {u"handle_token"_s, token},
        {u"reason"_s, QCoreApplication::translate("BackgroundRunner", "关闭窗口后继续检查到馆提醒的书")},
        {u"autostart"_s, autostart},
        {u"commandline"_s, m_commandLine},
        {u"dbus-activatable"_s, false},
    };
    call << QString() << options;
    auto *watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call), this);
    // The captured path tells which request this reply belongs to. Once its Response has been
    // handled or a newer request has taken over, m_pendingRequest differs and the reply is
    // dropped.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, autostart, path](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        w->deleteLater();
        if (!autostart || m_pendingRequest != path)
            return;
        if (reply.isError()) {
            // No portal, or none with this interface: the autostart entry is ours to write.
            m_pendingRequest.clear();
            if (m_wanted)
                writeEntry();
            return;
        }
        // Older portals answer on a path of their own choosing.
        const QString handle = reply.value().path();
        if (handle != path) {
            m_session.connect(QString::fromLatin1(kPortalService), handle, QString::fromLatin1(kRequestInterface),
                              u"Response"_s, this, SLOT(onPortalResponse(uint, QVariantMap)));
            m_pendingRequest = handle;
        }
    });
}

// Ignores answers that come after the wish was given up or the matter was settled. A missing
// autostart value reads as false, so a grant then falls to our own entry.
void BackgroundRunner::onPortalResponse(uint response, const QVariantMap &results)
{
    if (!m_wanted || m_way != Way::Asking)
        return;
    m_pendingRequest.clear();
    // 0 granted, 1 refused by the reader, 2 ended otherwise.
    if (response == 0 && results.value(u"autostart"_s).toBool()) {
        // The portal writes the login entry now; ours would start a second process.
        removeEntry();
        setWay(Way::Portal);
    } else if (response == 0 || response == 2) {
        // Allowed to run on, but no login entry from the portal: ours does it.
        writeEntry();
    } else {
        removeEntry();
        setWay(Way::None);
    }
}

// QSaveFile replaces the entry only on commit, so a failed write leaves no half-written one. A
// folder that could not be created shows up as a failed open and ends in Way::None.
void BackgroundRunner::writeEntry()
{
    QDir().mkpath(m_folder);
    QSaveFile file(entryPath());
    if (file.open(QIODevice::WriteOnly) && file.write(desktopEntry(m_commandLine).toUtf8()) >= 0 && file.commit())
        setWay(Way::AutostartEntry);
    else
        setWay(Way::None);
}

void BackgroundRunner::removeEntry()
{
    QFile::remove(entryPath());
}

// m_way is updated before the signal, so a slot that reads way() sees the new value.
void BackgroundRunner::setWay(Way way)
{
    if (m_way == way)
        return;
    m_way = way;
    Q_EMIT wayChanged();
}
