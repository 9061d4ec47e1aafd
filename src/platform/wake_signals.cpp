/*
 * Turns logind's sleep notice and Qt's reachability changes into resumed() and networkBack(). The
 * constructor subscribes to the bus and, if asked, starts following the network. Reachability is
 * kept between changes because only the step to online counts.
 */
#include "platform/wake_signals.h"

using namespace Qt::StringLiterals;

WakeSignals::WakeSignals(QDBusConnection systemBus, Network network, QObject *parent)
    : QObject(parent)
{
    if (systemBus.isConnected())
        systemBus.connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                          QString::fromLatin1(kLogindInterface), u"PrepareForSleep"_s, this,
                          SLOT(onPrepareForSleep(bool)));
    if (network == Network::Follow)
        followNetwork();
}

void WakeSignals::followNetwork()
{
    if (m_followsNetwork)
        return;
    // Set before the backend is loaded, so a failed load is not tried again by later calls.
    m_followsNetwork = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    // Starting from the present state keeps a machine that is already online from reporting a
    // return at the next Online notice.
    m_reachability = information->reachability();
    connect(information, &QNetworkInformation::reachabilityChanged, this, &WakeSignals::reachabilityChanged);
}

void WakeSignals::reachabilityChanged(QNetworkInformation::Reachability reachability)
{
    const bool wasOnline = m_reachability == QNetworkInformation::Reachability::Online;
    m_reachability = reachability;
    if (!wasOnline && reachability == QNetworkInformation::Reachability::Online)
        Q_EMIT networkBack();
}

void WakeSignals::onPrepareForSleep(bool start)
{
    // Sent with true before the machine sleeps and with false once it is awake again.
    if (!start)
        Q_EMIT resumed();
}
