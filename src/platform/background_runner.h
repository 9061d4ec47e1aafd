#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

// Lets the process go on running without a window and start again at the next login, for as
// long as something needs it. Where the desktop has the XDG Background portal, the portal is
// asked (RequestBackground with autostart and our command line); where it has none, or cannot
// answer, an XDG autostart entry of our own is written, and removed once it is no longer wanted.
// A reader who refuses the portal's request is respected: nothing is written then.
class BackgroundRunner : public QObject
{
    Q_OBJECT
public:
    enum class Way {
        None, // not wanted, refused, or not asked yet
        Asking, // waiting for the portal's answer
        Portal, // the portal runs us in the background and starts us at login
        AutostartEntry, // our own entry in the autostart folder
    };
    Q_ENUM(Way)

    static constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kBackgroundInterface = "org.freedesktop.portal.Background";
    static constexpr auto kRequestInterface = "org.freedesktop.portal.Request";
    static constexpr auto kEntryName = "io.github.lendwise.Lendwise.desktop";

    // `commandLine` starts the process in the background (program first); `autostartFolder` is
    // where the entry goes (normally $XDG_CONFIG_HOME/autostart).
    BackgroundRunner(QDBusConnection session, QStringList commandLine, QString autostartFolder,
                     QObject *parent = nullptr);

    // The user's autostart folder.
    static QString defaultAutostartFolder();
    // The desktop entry that starts `commandLine`, its arguments quoted as entries want them.
    static QString desktopEntry(const QStringList &commandLine);
    static QString quotedExecArgument(const QString &argument);

    // Asks for running in the background and at login, or gives that up. Asking again while
    // granted does nothing.
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }
    Way way() const { return m_way; }
    QString entryPath() const;

Q_SIGNALS:
    void wayChanged();

private Q_SLOTS:
    void onPortalResponse(uint response, const QVariantMap &results);

private:
    void askPortal(bool autostart);
    void writeEntry();
    void removeEntry();
    void setWay(Way way);
    QString requestPath(const QString &token) const;

    QDBusConnection m_session;
    QStringList m_commandLine;
    QString m_folder;
    bool m_wanted = false;
    bool m_decided = false; // the first setWanted(false) clears what an earlier run left
    Way m_way = Way::None;
    QString m_pendingRequest;
    int m_requests = 0;
};
