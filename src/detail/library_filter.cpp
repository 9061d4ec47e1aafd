#include "detail/library_filter.h"

#include <algorithm>
#include <limits>

int compareCodePoints(const QString &a, const QString &b)
{
    const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto order = std::lexicographical_compare_three_way(ua.begin(), ua.end(), ub.begin(), ub.end());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QList<Library> filterLibraries(const QList<Library> &libraries, const QString &query,
                               const QSet<QString> &favoriteCodes, const QStringList &recentCodes,
                               const QLocale &locale)
{
    const QString needle = query.trimmed();
    QList<Library> out;
    if (needle.isEmpty()) {
        out = libraries;
    } else {
        const QString foldedNeedle = locale.toLower(needle);
        for (const Library &library : libraries) {
            if (locale.toLower(library.name).contains(foldedNeedle))
                out.append(library);
        }
    }

    const auto rank = [&recentCodes](const Library &library) {
        const qsizetype index = recentCodes.indexOf(library.code);
        return index < 0 ? std::numeric_limits<qsizetype>::max() : index;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Library &a, const Library &b) {
        const bool favoriteA = favoriteCodes.contains(a.code);
        const bool favoriteB = favoriteCodes.contains(b.code);
        if (favoriteA != favoriteB)
            return favoriteA;
        const qsizetype rankA = rank(a);
        const qsizetype rankB = rank(b);
        if (rankA != rankB)
            return rankA < rankB;
        if (a.name == b.name)
            return false;
        return compareCodePoints(a.name, b.name) < 0;
    });
    return out;
}
