/*
 * Checks the optional place members of one library object and collects the ones that pass in a new
 * JSON object. A bad member adds a reason and is left out, but the members after it are still
 * checked, so one pass can report faults in several of them. The lambda refuse puts the library's
 * code on each reason, and text turns an absent, mistyped, overlong or blank string into nullopt.
 * What passed is serialised once at the end, with city and district also copied out as plain
 * strings.
 */
#include "import/libraryplace.h"

#include "places/geo.h"
#include "places/opening_hours.h"
#include "places/place_texts.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

constexpr qsizetype kMaxName = 40;

// Scales by a million, rounds and scales back: 22.54312345 becomes 22543123.45, then 22543123,
// then 22.543123.
double rounded(double degrees)
{
    // Six decimals are ten centimetres, finer than any address.
    return std::round(degrees * 1e6) / 1e6;
}

} // namespace

LibraryPlace readLibraryPlace(const QJsonObject &library, const QString &code, QStringList &reasons)
{
    const QString who = u" (library "_s + code.left(40) + u')';
    LibraryPlace place;
    QJsonObject out;
    auto refuse = [&](const QString &why) { reasons.append(why + who); };
    // JSON null counts as absent, here and in text, so a catalogue may write null for a member it
    // does not have without causing a reason.
    auto present = [&](const QString &key) {
        const QJsonValue v = library.value(key);
        return !v.isUndefined() && !v.isNull();
    };
    // A trimmed string member of `object`, at most `max` characters; nullopt when absent or wrong.
    auto text = [&](const QJsonObject &object, const QString &key, const QString &label,
                    qsizetype max) -> std::optional<QString> {
        const QJsonValue v = object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            refuse(label + u" must be a string"_s);
            return std::nullopt;
        }
        const QString s = v.toString().trimmed();
        if (s.size() > max) {
            refuse(label + u" is longer than "_s + QString::number(max) + u" characters"_s);
            return std::nullopt;
        }
        // A string of blanks is trimmed to nothing and then treated as absent, without a reason.
        if (s.isEmpty())
            return std::nullopt;
        return s;
    };

    if (present(u"region"_s)) {
        const QJsonValue v = library.value(u"region"_s);
        if (!v.isObject()) {
            refuse(u"region must be an object"_s);
        } else {
            const QJsonObject r = v.toObject();
            QJsonObject region;
            for (const QString &key : {u"province"_s, u"city"_s, u"district"_s})
                if (const auto name = text(r, key, u"region."_s + key, kMaxName))
                    region.insert(key, *name);
            // The code is matched as it stands, not trimmed like the names, and the number 440304
            // without quotes is refused as well.
            if (const QJsonValue c = r.value(u"code"_s); !c.isUndefined() && !c.isNull()) {
                static const QRegularExpression gbt2260(u"^[1-9][0-9]{5}$"_s);
                if (!c.isString() || !gbt2260.match(c.toString()).hasMatch())
                    refuse(u"region.code must be a six-digit GB/T 2260 code as a string, such as \"440304\""_s);
                else
                    region.insert(u"code"_s, c.toString());
            }
            // An unknown member is reported, so a misspelt key does not vanish silently; the good
            // members beside it are still kept.
            for (const QString &key : r.keys())
                if (key != u"province"_s && key != u"city"_s && key != u"district"_s && key != u"code"_s)
                    refuse(u"region."_s + key.left(40) + u" is not a region member"_s);
            place.city = region.value(u"city"_s).toString();
            place.district = region.value(u"district"_s).toString();
            if (!region.isEmpty())
                out.insert(u"region"_s, region);
        }
    }

    if (present(u"location"_s)) {
        const QJsonValue v = library.value(u"location"_s);
        const QJsonObject l = v.toObject();
        const QJsonValue lat = l.value(u"lat"_s), lon = l.value(u"lon"_s);
        // The fallback wgs84 also hides a datum of the wrong type, so the type is tested
        // separately below, before the value is compared. A null datum is refused there.
        const QString datum = l.value(u"datum"_s).toString(u"wgs84"_s);
        if (!v.isObject()) {
            refuse(u"location must be an object"_s);
        } else if (!lat.isDouble() || !lon.isDouble()
                   || !places::validCoordinates(lat.toDouble(), lon.toDouble())) {
            refuse(u"location needs lat (-90 to 90) and lon (-180 to 180) as numbers"_s);
        } else if (!l.value(u"datum"_s).isUndefined() && !l.value(u"datum"_s).isString()) {
            refuse(u"location.datum must be \"wgs84\" or \"gcj02\""_s);
        } else if (datum != u"wgs84"_s && datum != u"gcj02"_s) {
            refuse(u"location.datum must be \"wgs84\" or \"gcj02\", not "_s + datum.left(20));
        } else {
            // Conversion comes before rounding, so the six decimals apply to the stored WGS-84
            // point, which carries no datum member.
            places::GeoPoint p{lat.toDouble(), lon.toDouble()};
            if (datum == u"gcj02"_s)
                p = places::gcj02ToWgs84(p);
            out.insert(u"location"_s, QJsonObject{{u"lat"_s, rounded(p.lat)}, {u"lon"_s, rounded(p.lon)}});
        }
    }

    // Parsing serves only as the check; what is stored is the trimmed text itself.
    if (const auto hours = text(library, u"opening_hours"_s, u"opening_hours"_s, 1000)) {
        places::OpeningHours::Fault fault;
        if (places::OpeningHours::parse(*hours, &fault))
            out.insert(u"opening_hours"_s, *hours);
        else
            refuse(u"opening_hours: "_s + fault.message);
    }

    if (const auto phone = text(library, u"phone"_s, u"phone"_s, 60)) {
        static const QRegularExpression digits(u"^[0-9+()\\-\\s,/、转]+$"_s);
        if (digits.match(*phone).hasMatch())
            out.insert(u"phone"_s, *phone);
        else
            refuse(u"phone may hold only digits, spaces and + - ( ) , /"_s);
    }

    if (const auto website = text(library, u"website"_s, u"website"_s, 300)) {
        // StrictMode makes QUrl reject malformed text where its tolerant mode would repair it. The
        // address is stored fully encoded, so it may differ from the text in the catalogue.
        const QUrl url(*website, QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s) && !url.host().isEmpty()
            && url.userInfo().isEmpty())
            out.insert(u"website"_s, url.toString(QUrl::FullyEncoded));
        else
            refuse(u"website must be an http or https address without user name"_s);
    }

    if (const auto zone = text(library, u"time_zone"_s, u"time_zone"_s, 64)) {
        if (places::knownZone(*zone))
            out.insert(u"time_zone"_s, *zone);
        else
            refuse(u"time_zone must be an IANA zone such as Asia/Shanghai, not "_s + zone->left(40));
    }

    // When nothing passed, json stays an empty byte array and does not become the text {}.
    if (!out.isEmpty())
        place.json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    return place;
}

} // namespace lendwise::service
