#pragma once

#include <QObject>

#include <memory>

class QGeoPositionInfoSource;

// One position from the desktop's location service (GeoClue2 through Qt Positioning), asked
// for when the reader allows it. The position goes to the listener and nowhere else: it is
// never logged, stored or sent.
class PositionSource : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        Refused,     // the desktop or the reader said no
        Unavailable, // no location service, or it found nothing in time
    };
    Q_ENUM(Failure)

    explicit PositionSource(QObject *parent = nullptr);
    ~PositionSource() override;

    // Asks for one fix; answers with positioned() or failed(), once.
    virtual void request();

Q_SIGNALS:
    void positioned(double lat, double lon);
    void failed(PositionSource::Failure why);

private:
    std::unique_ptr<QGeoPositionInfoSource> m_source;
    bool m_waiting = false;
};
