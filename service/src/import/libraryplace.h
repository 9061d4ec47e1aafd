#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace lendwise::service {

// A library's place as the catalogue states it: region, location, opening hours, phone,
// website and time zone, checked like every other imported member.
struct LibraryPlace
{
    QByteArray json;        // the checked members in their answer form (compact); empty when none
    QString city, district; // from `region`, for the flat members when those are not given
};

// Appends a reason naming the library for every member that is wrong. A `location` in
// GCJ-02 is stored as WGS-84.
LibraryPlace readLibraryPlace(const QJsonObject &library, const QString &code, QStringList &reasons);

} // namespace lendwise::service
