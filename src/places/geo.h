#pragma once

#include <QString>

namespace lendwise::places {

struct GeoPoint
{
    double lat = 0;
    double lon = 0;
    friend bool operator==(const GeoPoint &, const GeoPoint &) = default;
};

// Great-circle distance on the mean Earth sphere (IUGG, 6371.0088 km), in metres.
double distanceMetres(GeoPoint a, GeoPoint b);

// The published GCJ-02 offset ("Mars coordinates" of Chinese web maps). Outside China's
// bounding box the two datums coincide. GCJ-02 to WGS-84 inverts the offset by fixed-point
// iteration to well under a metre.
bool inChina(GeoPoint p);
GeoPoint wgs84ToGcj02(GeoPoint wgs);
GeoPoint gcj02ToWgs84(GeoPoint gcj);

bool validCoordinates(double lat, double lon);

// "850 米", "1.2 公里", "35 公里".
QString formatDistance(double metres);

} // namespace lendwise::places
