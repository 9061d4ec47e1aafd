/*
 * Reduces a list of libraries to the distinct places they name, with a library count for each, and
 * narrows that list by a search text. Both setters store their input, signal it and then call
 * refilter, which rebuilds the rows through the static districts function and signals only when
 * they differ. During librariesChanged or queryChanged, filtered therefore still holds the
 * previous rows.
 */
#include "detail/district_picker_model.h"

#include "detail/library_filter.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

DistrictPickerModel::DistrictPickerModel(QObject *parent)
    : QObject(parent)
{
}

void DistrictPickerModel::setLibraries(const QVariantList &libraries)
{
    QList<Library> list;
    for (const QVariant &value : libraries)
        if (value.canConvert<Library>())
            list.append(value.value<Library>());
    if (list == m_libraries)
        return;
    m_libraries = list;
    Q_EMIT librariesChanged();
    refilter();
}

void DistrictPickerModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refilter();
}

QList<DistrictPickerModel::District> DistrictPickerModel::districts(const QList<Library> &libraries,
                                                                    const QString &query)
{
    QList<District> out;
    QHash<QString, qsizetype> seen;
    for (const Library &library : libraries) {
        District d{library.provinceName(), library.cityName(), library.districtName()};
        if (d.city.isEmpty() && d.district.isEmpty())
            continue;
        // The key maps to an index in the result, which stays valid because the loop only appends;
        // removing and sorting come after the last lookup.
        const QString key = d.province + u'/' + d.city + u'/' + d.district;
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            ++out[*it].libraries;
            continue;
        }
        d.libraries = 1;
        seen.insert(key, out.size());
        out.append(d);
    }
    const QString needle = query.trimmed();
    if (!needle.isEmpty()) {
        out.removeIf([&](const District &d) {
            for (const QString &name : {d.province, d.city, d.district})
                if (name.contains(needle, Qt::CaseInsensitive) || matchesPinyin(name, needle))
                    return false;
            return true;
        });
    }
    // Province is not compared, so equal city and district names from two provinces keep the order
    // in which they first appeared.
    std::stable_sort(out.begin(), out.end(), [](const District &a, const District &b) {
        if (const int c = compareCodePoints(a.city, b.city); c != 0)
            return c < 0;
        return compareCodePoints(a.district, b.district) < 0;
    });
    return out;
}

void DistrictPickerModel::refilter()
{
    QVariantList rows;
    for (const District &d : districts(m_libraries, m_query)) {
        QStringList label;
        // Repeated names are written once: 北京市, 北京市, 海淀区 becomes "北京市 海淀区".
        for (const QString &part : {d.province, d.city, d.district})
            if (!part.isEmpty() && !label.contains(part))
                label.append(part);
        rows.append(QVariantMap{{u"province"_s, d.province},
                                {u"city"_s, d.city},
                                {u"district"_s, d.district},
                                {u"label"_s, label.join(u' ')},
                                {u"count"_s, d.libraries}});
    }
    // A query changed only by surrounding spaces ends here, as districts trims it and yields the
    // same rows.
    if (rows == m_filtered)
        return;
    m_filtered = rows;
    Q_EMIT filteredChanged();
}
