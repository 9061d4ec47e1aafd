#pragma once

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>

// The moments at which work that waited may be due: the machine woke from sleep (logind's
// PrepareForSleep(false) on the system bus) or the network came back (QNetworkInformation
// going online). Without a system bus or a network backend the signal concerned never comes.
// The network is followed from construction with Network::Follow, or from followNetwork():
// loading QNetworkInformation loads every backend plugin there is (NetworkManager's, GLib's and
// the GIO it links), megabytes a process with nothing to wait for does not need.
class WakeSignals : public QObject
{
    Q_OBJECT
public:
    enum class Network { Follow, Ignore };

    explicit WakeSignals(QDBusConnection systemBus = QDBusConnection::systemBus(), Network network = Network::Follow,
                         QObject *parent = nullptr);

    // From now on, networkBack() comes when the network returns; once is enough.
    void followNetwork();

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
    bool m_followsNetwork = false;
};
