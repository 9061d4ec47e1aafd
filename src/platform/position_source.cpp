#include "platform/position_source.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// GeoClue2 may have to ask the reader first (its agent shows a dialog): give them time.
constexpr int kFixTimeoutMs = 60000;

// Qt reports every GeoClue2 failure as an access error; whether the service is there at all
// (running, or startable by the bus) tells a refusal from a desktop without one.
bool geoClueReachable()
{
    const QString name = u"org.freedesktop.GeoClue2"_s;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(u"ListActivatableNames"_s);
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace

PositionSource::PositionSource(QObject *parent)
    : QObject(parent)
{
}

PositionSource::~PositionSource() = default;

void PositionSource::request()
{
    if (m_waiting)
        return;
    if (!geoClueReachable()) {
        Q_EMIT failed(Failure::Unavailable);
        return;
    }
    if (!m_source) {
        // geoclue2 by name: the other plugins (nmea, a serial GPS) are not the desktop's service.
        // GeoClue2 asks by desktop file: the id its agent names when it asks the reader.
        const QString desktopId = QGuiApplication::desktopFileName().isEmpty() ? QCoreApplication::applicationName()
                                                                               : QGuiApplication::desktopFileName();
        m_source.reset(QGeoPositionInfoSource::createSource(u"geoclue2"_s, {{u"desktopId"_s, desktopId}}, this));
        if (!m_source) {
            Q_EMIT failed(Failure::Unavailable);
            return;
        }
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            if (!m_waiting || !info.isValid())
                return;
            m_waiting = false;
            Q_EMIT positioned(info.coordinate().latitude(), info.coordinate().longitude());
        });
        connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, this,
                [this](QGeoPositionInfoSource::Error error) {
                    if (!m_waiting || error == QGeoPositionInfoSource::NoError)
                        return;
                    m_waiting = false;
                    Q_EMIT failed(error == QGeoPositionInfoSource::AccessError ? Failure::Refused
                                                                               : Failure::Unavailable);
                });
    }
    m_waiting = true;
    m_source->requestUpdate(kFixTimeoutMs);
}
