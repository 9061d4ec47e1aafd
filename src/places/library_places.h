#pragma once

#include "places/geo.h"
#include "records/records.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <optional>

namespace lendwise::places {

// Where the reader is, as far as they let us know: a position from the desktop's location
// service (held in memory only), or a district they picked, or nothing.
struct ReaderPlace
{
    Q_GADGET
    Q_PROPERTY(bool known READ known CONSTANT)
    Q_PROPERTY(bool hasPosition READ hasPosition CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    std::optional<GeoPoint> position{};
    QString province{};
    QString city{};
    QString district{};

    bool known() const { return position.has_value() || !district.isEmpty() || !city.isEmpty(); }
    bool hasPosition() const { return position.has_value(); }
    // "当前位置", "深圳 福田区".
    QString label() const;

    friend bool operator==(const ReaderPlace &, const ReaderPlace &) = default;
};

// Metres from the reader to the library, when both positions are known.
std::optional<double> distanceTo(const ReaderPlace &place, const Library &library);

// 0 the reader's district, 1 their city, 2 their province, 3 elsewhere or unknown.
int regionRank(const ReaderPlace &place, const Library &library);

// Nearest first when the reader's position is known (libraries without a location last), else
// the reader's district, city and province first; ties keep their order. Stable.
void sortByPlace(QList<Library> &libraries, const ReaderPlace &place);

inline constexpr double kNearbyRadiusMetres = 30000;

// The libraries to check beside the chosen one: favourites first (in the order given), then the
// nearest others within 30 km or in the reader's district, at most `limit` in all.
QList<Library> nearbyLibraries(const QList<Library> &libraries, const QList<Library> &favorites,
                               const ReaderPlace &place, const QString &chosenCode, qsizetype limit);

// What a row says about a library's place at `now`.
struct PlaceTexts
{
    QString distance;     // "1.2 公里"; empty without both positions
    QString openingState; // "开放中 · 21:00 闭馆"; empty without readable hours
    QString todayHours;   // "今日 9:00–21:00"
    bool openNow = false;
};
PlaceTexts placeTexts(const Library &library, const ReaderPlace &place, const QDateTime &now);

// Whether the library's district or city holds the needle, case-insensitively: "福田" finds
// the libraries of 福田区.
bool matchesRegion(const Library &library, const QString &needle);

// "geo:22.5476,114.0537?q=..." for the desktop's map application; empty without a location.
QString geoUri(const Library &library);

} // namespace lendwise::places

Q_DECLARE_METATYPE(lendwise::places::ReaderPlace)
