/*
 * Keeps the reader's choice of place and turns it into a place for sorting and choosing libraries.
 * A new choice goes through store(), which saves it and reports a change of the offer, and
 * setPlace() announces the place itself. For the location choice, locate() asks the position
 * source, and the answer comes back later by signal. The constructor restores the saved choice: a
 * district is ready at once, a position has to be asked for again.
 */
#include "model/places.h"

#include "model/settings_keys.h"
#include "platform/position_source.h"
#include "platform/settings_store.h"

using namespace Qt::StringLiterals;
using lendwise::places::GeoPoint;
using lendwise::places::ReaderPlace;

namespace {

constexpr QStringView kDistrictPrefix = u"district:";

std::optional<ReaderPlace> districtFrom(const QString &choice)
{
    // Needs exactly three parts with a city or a district among them: "district:浙江省/杭州市/" is
    // accepted with an empty district, "district:浙江省//" is not.
    if (!choice.startsWith(kDistrictPrefix))
        return std::nullopt;
    const QStringList parts = choice.mid(kDistrictPrefix.size()).split(u'/');
    if (parts.size() != 3 || (parts[1].isEmpty() && parts[2].isEmpty()))
        return std::nullopt;
    ReaderPlace place;
    place.province = parts[0];
    place.city = parts[1];
    place.district = parts[2];
    return place;
}

} // namespace

Places::Places(SettingsStore *settings, PositionSource *positions, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_positions(positions)
{
    // Connected before the constructor calls locate(), so that even an answer given during the
    // request is received.
    if (m_positions) {
        connect(m_positions, &PositionSource::positioned, this, [this](double lat, double lon) {
            setLocating(false);
            // The reader may have picked a district or declined while the request ran; the late
            // position must not replace that choice.
            if (m_choice != kLocation)
                return;
            ReaderPlace place;
            place.position = GeoPoint{lat, lon};
            setPlace(place);
        });
        connect(m_positions, &PositionSource::failed, this, [this](PositionSource::Failure why) {
            setLocating(false);
            // Refused is an answer: remember it and ask no more. Unavailable may pass; the
            // choice stays and the next launch tries again. Either way the chooser keeps its
            // usual order without a word.
            if (why == PositionSource::Failure::Refused && m_choice == kLocation)
                store(kDeclined);
        });
    }
    // Set directly, since store() would write the value just read back to the settings.
    m_choice = m_settings ? m_settings->string(SettingsKeys::readerPlace).value_or(QString()) : QString();
    if (const auto district = districtFrom(m_choice))
        m_place = *district;
    else if (m_choice == kLocation)
        locate();
}

// Depends on two members, so setLibraries() and store() each compare its value before and after
// their change to decide on the signal. New code that changes either member must do the same.
bool Places::offered() const
{
    return m_librariesHavePlaces && m_choice.isEmpty();
}

void Places::setLibraries(const QList<Library> &libraries)
{
    // One library with a position or a district name is enough.
    const bool have = std::any_of(libraries.begin(), libraries.end(), [](const Library &l) {
        return l.location.has_value() || !l.districtName().isEmpty();
    });
    if (have == m_librariesHavePlaces)
        return;
    const bool was = offered();
    m_librariesHavePlaces = have;
    if (was != offered())
        Q_EMIT offeredChanged();
}

void Places::useLocation()
{
    // The choice is stored before the request, because the position handler ignores an answer
    // while m_choice is anything else. The old place is cleared so that an earlier district does
    // not stand in for the awaited position.
    store(kLocation);
    setPlace({});
    locate();
}

void Places::chooseDistrict(const QString &province, const QString &city, const QString &district)
{
    // A province alone is no choice; districtFrom() turns such a value down as well.
    if (city.isEmpty() && district.isEmpty())
        return;
    // '/' separates the stored parts; no division name holds one.
    const auto clean = [](QString s) { return s.replace(u'/', u' ').trimmed(); };
    store(kDistrictPrefix + clean(province) + u'/' + clean(city) + u'/' + clean(district));
    setPlace(*districtFrom(m_choice));
}

void Places::decline()
{
    store(kDeclined);
    setPlace({});
}

void Places::forget()
{
    // An empty choice removes the setting, so the offer can appear again.
    store(QString());
    setPlace({});
}

void Places::store(const QString &choice)
{
    const bool was = offered();
    m_choice = choice;
    if (m_settings) {
        if (choice.isEmpty())
            m_settings->remove(SettingsKeys::readerPlace);
        else
            m_settings->setString(SettingsKeys::readerPlace, choice);
    }
    if (was != offered())
        Q_EMIT offeredChanged();
}

void Places::setPlace(const ReaderPlace &place)
{
    if (place == m_place)
        return;
    m_place = place;
    Q_EMIT placeChanged();
}

void Places::setLocating(bool locating)
{
    if (locating == m_locating)
        return;
    m_locating = locating;
    Q_EMIT locatingChanged();
}

void Places::locate()
{
    if (!m_positions)
        return; // no location service: the quiet fallback
    // Set before the request, so that an answer arriving within the call can still clear it.
    setLocating(true);
    m_positions->request();
}
