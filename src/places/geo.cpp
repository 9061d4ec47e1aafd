/*
 * Measures distances between coordinates, shifts points between the WGS-84 and GCJ-02 datums, and
 * words distances for display. The forward shift evaluates two series in degrees from 105 east and
 * 35 north, then turns their results from metres into degrees. The reverse shift has no formula of
 * its own and runs the forward one repeatedly. No state is kept between calls.
 */
#include "places/geo.h"

#include <QCoreApplication>

#include <cmath>
#include <numbers>

namespace lendwise::places {

namespace {

constexpr double kEarthRadius = 6371008.8;
constexpr double kKrasovskyA = 6378245.0;
constexpr double kKrasovskyEe = 0.00669342162296594323;
constexpr double kPi = std::numbers::pi;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

double offsetLat(double x, double y)
{
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::abs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double offsetLon(double x, double y)
{
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::abs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

} // namespace

double distanceMetres(GeoPoint a, GeoPoint b)
{
    const double dLat = radians(b.lat - a.lat);
    const double dLon = radians(b.lon - a.lon);
    // Haversine form: h is the squared sine of half the central angle, which keeps its precision
    // for points close together.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift the root just above 1 for nearly opposite points, where asin would return
    // NaN.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

bool inChina(GeoPoint p)
{
    return p.lon >= 72.004 && p.lon <= 137.8347 && p.lat >= 0.8293 && p.lat <= 55.8271;
}

GeoPoint wgs84ToGcj02(GeoPoint wgs)
{
    if (!inChina(wgs))
        return wgs;
    const double x = wgs.lon - 105.0;
    const double y = wgs.lat - 35.0;
    double dLat = offsetLat(x, y);
    double dLon = offsetLon(x, y);
    const double rad = radians(wgs.lat);
    double magic = std::sin(rad);
    magic = 1 - kKrasovskyEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Metres to degrees along the meridian, whose radius of curvature on the ellipsoid depends on
    // latitude through magic.
    dLat = (dLat * 180.0) / ((kKrasovskyA * (1 - kKrasovskyEe)) / (magic * sqrtMagic) * kPi);
    // A circle of latitude shrinks with cos(rad), so the same metres make more degrees of
    // longitude further north.
    dLon = (dLon * 180.0) / (kKrasovskyA / sqrtMagic * std::cos(rad) * kPi);
    return {wgs.lat + dLat, wgs.lon + dLon};
}

GeoPoint gcj02ToWgs84(GeoPoint gcj)
{
    if (!inChina(gcj))
        return gcj;
    // The offset changes slowly, so x = gcj - offset(x) converges in a few steps.
    GeoPoint wgs = gcj;
    // Each pass subtracts the remaining error from the guess. 1e-10 degrees is about a hundredth
    // of a millimetre; the cap of 20 ends the loop even if that is not reached.
    for (int i = 0; i < 20; ++i) {
        const GeoPoint there = wgs84ToGcj02(wgs);
        const double eLat = there.lat - gcj.lat;
        const double eLon = there.lon - gcj.lon;
        wgs = {wgs.lat - eLat, wgs.lon - eLon};
        if (std::abs(eLat) < 1e-10 && std::abs(eLon) < 1e-10)
            break;
    }
    return wgs;
}

bool validCoordinates(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

QString formatDistance(double metres)
{
    if (metres < 1000) {
        // Rounds to tens with a floor of 10: 847 gives 850 and 3 gives 10. 996 rounds to 1000, so
        // it falls through and prints as 1.0 kilometres.
        const int rounded = std::max(10, int(std::lround(metres / 10.0)) * 10);
        if (rounded < 1000)
            return QCoreApplication::translate("Places", "%1 米").arg(rounded);
    }
    const double km = metres / 1000.0;
    // From 9.95 one decimal would round to 10.0, so such values switch to whole kilometres.
    if (km < 9.95)
        return QCoreApplication::translate("Places", "%1 公里").arg(km, 0, 'f', 1);
    return QCoreApplication::translate("Places", "%1 公里").arg(std::lround(km));
}

} // namespace lendwise::places
