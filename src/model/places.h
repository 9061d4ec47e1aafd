#pragma once

#include "places/library_places.h"
#include "records/records.h"

#include <QObject>
#include <QVariant>

class PositionSource;
class SettingsStore;

// The reader's place: the desktop's location service when they allow it (asked once; a refusal
// or no service falls back quietly), or a province, city and district they pick from those the
// libraries name. The choice is a setting ("readerPlace"); the position itself stays in memory.
class Places : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant place READ placeValue NOTIFY placeChanged)
    Q_PROPERTY(bool known READ known NOTIFY placeChanged)
    Q_PROPERTY(QString label READ label NOTIFY placeChanged)
    // The "按距离排序" line: the libraries have places and the reader has not chosen yet.
    Q_PROPERTY(bool offered READ offered NOTIFY offeredChanged)
    Q_PROPERTY(bool locating READ locating NOTIFY locatingChanged)

public:
    // The stored choice: "location", "declined", "district:省/市/区", or absent.
    static constexpr QLatin1StringView kLocation{"location"};
    static constexpr QLatin1StringView kDeclined{"declined"};

    // `positions` may be null (no location service at all); neither is owned.
    Places(SettingsStore *settings, PositionSource *positions, QObject *parent = nullptr);

    const lendwise::places::ReaderPlace &place() const { return m_place; }
    QVariant placeValue() const { return QVariant::fromValue(m_place); }
    bool known() const { return m_place.known(); }
    QString label() const { return m_place.label(); }
    bool offered() const;
    bool locating() const { return m_locating; }

    // Whether any library names a place; the offer waits for that.
    void setLibraries(const QList<Library> &libraries);

    // The reader allows the location service. Virtual, as chooseDistrict() and decline(), so
    // that the views' tests can count the views' calls.
    Q_INVOKABLE virtual void useLocation();
    Q_INVOKABLE virtual void chooseDistrict(const QString &province, const QString &city, const QString &district);
    // "Not now": the line goes and does not come back; the chooser keeps its usual order.
    Q_INVOKABLE virtual void decline();
    Q_INVOKABLE void forget();

Q_SIGNALS:
    void placeChanged();
    void offeredChanged();
    void locatingChanged();

protected:
    // Notifies only on a real change. Protected for the views' tests, which put a place in.
    void setPlace(const lendwise::places::ReaderPlace &place);

private:
    void store(const QString &choice);
    void setLocating(bool locating);
    void locate();

    SettingsStore *m_settings;
    PositionSource *m_positions;
    lendwise::places::ReaderPlace m_place;
    QString m_choice;
    bool m_librariesHavePlaces = false;
    bool m_locating = false;
};
