#pragma once

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>

// The moments at which work that waited may be due: the machine woke from sleep (logind's
// PrepareForSleep(false) on the system bus) or the network came back (QNetworkInformation
// going online). Without a system bus or a network backend the signal concerned never comes.
class WakeSignals : public QObject
{
    Q_OBJECT
public:
    enum class Network { Follow, Ignore };

    explicit WakeSignals(QDBusConnection systemBus = QDBusConnection::systemBus(), Network network = Network::Follow,
                         QObject *parent = nullptr);

    // A change of reachability as QNetworkInformation reports it; only a return to "online"
    // from anything less is the network coming back.
    void reachabilityChanged(QNetworkInformation::Reachability reachability);

    static constexpr auto kLogindService = "org.freedesktop.login1";
    static constexpr auto kLogindPath = "/org/freedesktop/login1";
    static constexpr auto kLogindInterface = "org.freedesktop.login1.Manager";

Q_SIGNALS:
    void resumed();
    void networkBack();

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
};
