#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// One instance per session: the first process owns io.github.lendwise.Lendwise on the session
// bus and answers org.freedesktop.Application; a later process hands its arguments to it and
// ends. Without a session bus every process runs on its own.
class ApplicationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Role {
        Primary, // owns the name and answers the interface
        Forwarded, // another process owns it and has taken this one's request
        Standalone, // no bus, or the name could be neither owned nor reached
    };
    Q_ENUM(Role)

    static constexpr auto kBusName = "io.github.lendwise.Lendwise";
    static constexpr auto kObjectPath = "/io/github/lendwise/Lendwise";

    explicit ApplicationService(QDBusConnection connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~ApplicationService() override;

    enum class Handover {
        Activate, // a later process raises the first one's window
        Quiet, // a later process only learns that the first one runs (a start at login)
    };

    // Owns the name, or hands `uris` (Open) or a plain activation (Activate) to its owner, with
    // the platform data a launcher left in `environment` (the startup or activation token).
    Role start(const QStringList &uris, const QProcessEnvironment &environment, Handover handover = Handover::Activate);
    Role role() const { return m_role; }

    // The platform data this process passes on: desktop-startup-id and activation-token.
    static QVariantMap platformData(const QProcessEnvironment &environment);

public Q_SLOTS:
    // org.freedesktop.Application.
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

Q_SIGNALS:
    // Raise the window, with the launcher's token when there is one.
    void activated(const QString &activationToken);
    void openRequested(const QStringList &uris);
    void quitRequested();

private:
    QDBusConnection m_connection;
    Role m_role = Role::Standalone;
};
