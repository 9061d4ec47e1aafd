/*
 * Relates libraries to where the reader is: how far, in which region, in what order, and with
 * which texts on a row. A measured position takes precedence over a picked region throughout.
 * distanceTo and regionRank are the two measures that sortByPlace and nearbyLibraries build on,
 * while placeTexts joins the distance with the opening state. The one piece of shared state is the
 * cache of parsed opening hours, guarded by a mutex.
 */
#include "places/library_places.h"

#include "places/opening_hours.h"
#include "places/place_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace lendwise::places {

namespace {

// Opening hours are read once per text: the chooser asks for thousands of rows per keystroke.
const OpeningHours *hoursOf(const Library &library)
{
    if (!library.openingHours || library.openingHours->isEmpty())
        return nullptr;
    static std::mutex lock;
    static QHash<QString, std::optional<OpeningHours>> cache;
    const std::lock_guard guard(lock);
    auto it = cache.find(*library.openingHours);
    if (it == cache.end()) {
        if (cache.size() > 10000)
            cache.clear();
        // A failed parse is stored too, as an empty optional, so unreadable text is not parsed
        // again on the next request.
        it = cache.insert(*library.openingHours, OpeningHours::parse(*library.openingHours));
    }
    return it->has_value() ? &**it : nullptr;
}

bool sameName(const QString &a, const QString &b)
{
    // Two missing names must not count as the same region, or libraries without a district would
    // match a reader without one.
    return !a.isEmpty() && a == b;
}

} // namespace

QString ReaderPlace::label() const
{
    if (position)
        return QCoreApplication::translate("Places", "当前位置");
    QStringList parts;
    if (!city.isEmpty())
        parts.append(city);
    if (!district.isEmpty())
        parts.append(district);
    return parts.join(u' ');
}

std::optional<double> distanceTo(const ReaderPlace &place, const Library &library)
{
    if (!place.position || !library.location)
        return std::nullopt;
    return distanceMetres(*place.position, {library.location->lat, library.location->lon});
}

int regionRank(const ReaderPlace &place, const Library &library)
{
    // District names can repeat between cities, so the cities must agree as well, unless one side
    // does not know its city.
    if (sameName(place.district, library.districtName())
        && (place.city.isEmpty() || library.cityName().isEmpty() || place.city == library.cityName()))
        return 0;
    if (sameName(place.city, library.cityName()))
        return 1;
    if (sameName(place.province, library.provinceName()))
        return 2;
    return 3;
}

void sortByPlace(QList<Library> &libraries, const ReaderPlace &place)
{
    if (place.position) {
        struct Keyed
        {
            double metres;
            Library library;
        };
        QList<Keyed> keyed;
        keyed.reserve(libraries.size());
        // Computes each distance once instead of in every comparison. Braced initialisers run left
        // to right, so distanceTo reads the library before it is moved from. Infinity puts
        // libraries without a location last.
        for (Library &library : libraries)
            keyed.append({distanceTo(place, library).value_or(std::numeric_limits<double>::infinity()),
                          std::move(library)});
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.metres < b.metres; });
        // keyed has exactly as many entries as libraries, so every moved-from slot is filled
        // again.
        for (qsizetype i = 0; i < keyed.size(); ++i)
            libraries[i] = std::move(keyed[i].library);
        return;
    }
    if (!place.known())
        return;
    // Without a position the order rests on the rank alone, and the stable sort keeps the given
    // order inside each rank.
    std::stable_sort(libraries.begin(), libraries.end(), [&](const Library &a, const Library &b) {
        return regionRank(place, a) < regionRank(place, b);
    });
}

QList<Library> nearbyLibraries(const QList<Library> &libraries, const QList<Library> &favorites,
                               const ReaderPlace &place, const QString &chosenCode, qsizetype limit)
{
    QList<Library> out;
    // Starting with the chosen code keeps that library out of the result, even when it is a
    // favourite.
    QSet<QString> taken{chosenCode};
    for (const Library &library : favorites) {
        if (out.size() < limit && !taken.contains(library.code)) {
            taken.insert(library.code);
            out.append(library);
        }
    }
    QList<Library> near;
    for (const Library &library : libraries) {
        if (taken.contains(library.code))
            continue;
        const std::optional<double> metres = distanceTo(place, library);
        // With a position, a library lacking a location is never close, even in the reader's
        // district. The district test serves readers who have no position.
        const bool close = metres ? *metres <= kNearbyRadiusMetres
                                  : !place.position && regionRank(place, library) == 0;
        if (close)
            near.append(library);
    }
    // Sorting comes before the cut at limit, so the places left after the favourites go to the
    // nearest libraries.
    sortByPlace(near, place);
    for (const Library &library : std::as_const(near)) {
        if (out.size() >= limit)
            break;
        // Checked again because near may hold the same code twice: taken was not updated while
        // near was being filled.
        if (!taken.contains(library.code)) {
            taken.insert(library.code);
            out.append(library);
        }
    }
    return out;
}

PlaceTexts placeTexts(const Library &library, const ReaderPlace &place, const QDateTime &now)
{
    PlaceTexts texts;
    if (const std::optional<double> metres = distanceTo(place, library))
        texts.distance = formatDistance(*metres);
    if (const OpeningHours *hours = hoursOf(library)) {
        // A library without a time zone passes an empty string, leaving the choice of zone to
        // libraryZone.
        const QTimeZone zone = libraryZone(library.timeZone.value_or(QString()));
        texts.openingState = openingStateText(*hours, now, zone);
        texts.todayHours = todayHoursText(*hours, now, zone);
        texts.openNow = hours->stateAt(now, zone).open;
    }
    return texts;
}

bool matchesRegion(const Library &library, const QString &needle)
{
    // QString::contains finds an empty needle in any string, so without this test an empty search
    // would match every library.
    if (needle.isEmpty())
        return false;
    const QString district = library.districtName();
    const QString city = library.cityName();
    return district.contains(needle, Qt::CaseInsensitive) || city.contains(needle, Qt::CaseInsensitive);
}

QString geoUri(const Library &library)
{
    if (!library.location)
        return {};
    // Fixed notation avoids exponents, and six decimals resolve about 0.1 m. Latitude comes first,
    // as geo URIs require.
    QString uri = u"geo:"_s + QString::number(library.location->lat, 'f', 6) + u','
                  + QString::number(library.location->lon, 'f', 6);
    // The label helps a map application name the pin; it is our own record, percent-encoded.
    uri += u"?q="_s + QString::number(library.location->lat, 'f', 6) + u','
           + QString::number(library.location->lon, 'f', 6) + u'('
           + QString::fromUtf8(QUrl::toPercentEncoding(library.name)) + u')';
    return uri;
}

} // namespace lendwise::places
