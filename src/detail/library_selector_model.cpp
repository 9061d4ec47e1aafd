/*
 * Builds the rows of a library picker from the libraries, favourites, recent codes, selection,
 * query, reader's place and time. Each setter ignores an equal value, stores a new one and signals
 * it; those whose value affects the rows then call refilter. That method filters and sorts through
 * filterLibraries, reorders the non-favourites when a place is known, and turns each library into
 * a map for the view. Place texts come from a small cache that must be dropped whenever the
 * libraries, the place or the minute change.
 */
#include "detail/library_selector_model.h"

#include "detail/library_filter.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

LibrarySelectorModel::LibrarySelectorModel(QObject *parent)
    : QObject(parent)
{
}

QVariantList LibrarySelectorModel::libraries() const
{
    QVariantList out;
    for (const Library &library : m_libraries)
        out.append(QVariant::fromValue(library));
    return out;
}

void LibrarySelectorModel::setLibraries(const QVariantList &libraries)
{
    QList<Library> list;
    for (const QVariant &value : libraries) {
        if (value.canConvert<Library>())
            list.append(value.value<Library>());
    }
    if (list == m_libraries)
        return;
    m_libraries = list;
    // The cache is keyed by code alone, so a library that keeps its code but has new hours or
    // coordinates would otherwise go on showing the old texts.
    m_texts.clear();
    Q_EMIT inputsChanged();
    refilter();
}

void LibrarySelectorModel::setFavoriteCodes(const QStringList &codes)
{
    if (codes == m_favoriteCodes)
        return;
    m_favoriteCodes = codes;
    Q_EMIT inputsChanged();
    refilter();
}

void LibrarySelectorModel::setRecentCodes(const QStringList &codes)
{
    if (codes == m_recentCodes)
        return;
    m_recentCodes = codes;
    Q_EMIT inputsChanged();
    refilter();
}

void LibrarySelectorModel::setSelectedCode(const QString &code)
{
    if (code == m_selectedCode)
        return;
    m_selectedCode = code;
    Q_EMIT inputsChanged();
    // Rows carry the current flag and its spoken suffix, so a new selection has to rebuild them
    // although the order stays the same.
    refilter();
}

void LibrarySelectorModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refilter();
}

void LibrarySelectorModel::setReaderPlace(const QVariant &place)
{
    setReaderPlace(place.canConvert<lendwise::places::ReaderPlace>() ? place.value<lendwise::places::ReaderPlace>()
                                                                       : lendwise::places::ReaderPlace{});
}

void LibrarySelectorModel::setReaderPlace(const lendwise::places::ReaderPlace &place)
{
    if (place == m_place)
        return;
    m_place = place;
    // Cached distances were measured from the former place.
    m_texts.clear();
    Q_EMIT inputsChanged();
    refilter();
}

void LibrarySelectorModel::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    Q_EMIT inputsChanged();
    refilter();
}

// Gives the cached texts for a library, computing them on a miss. The reference points into the
// hash and may dangle after the next call, which can insert or clear; refilter finishes with it
// before moving to the next row.
const lendwise::places::PlaceTexts &LibrarySelectorModel::texts(const Library &library)
{
    const QDateTime at = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    // Whole minutes are the cache's time key: seconds 120 to 179 all give 2, and second 180 gives
    // 3 and empties the cache. The initial -1 makes the first call set the key.
    const qint64 minute = at.toSecsSinceEpoch() / 60;
    if (minute != m_textsMinute) {
        m_texts.clear();
        m_textsMinute = minute;
    }
    auto it = m_texts.find(library.code);
    if (it == m_texts.end())
        it = m_texts.insert(library.code, lendwise::places::placeTexts(library, m_place, at));
    return *it;
}

void LibrarySelectorModel::setCurrentLibraryName(const QString &name)
{
    if (name == m_currentLibraryName)
        return;
    m_currentLibraryName = name;
    // The name feeds the button's label and no row, so there is nothing to refilter.
    Q_EMIT inputsChanged();
}

QString LibrarySelectorModel::orderText() const
{
    // The order of these tests matters: a position allows sorting by distance, while a place that
    // is known without one is described by its label.
    if (m_place.hasPosition())
        return tr("星标馆优先显示；其余按离当前位置的远近排列");
    if (m_place.known())
        return tr("星标馆优先显示；%1的图书馆排在前面").arg(m_place.label());
    return tr("星标馆优先显示；最近使用的图书馆自动置前");
}

QString LibrarySelectorModel::accessibleName() const
{
    return QCoreApplication::translate("LibrarySelector", "当前图书馆：%1").arg(m_currentLibraryName);
}

void LibrarySelectorModel::refilter()
{
    const QSet<QString> favorites(m_favoriteCodes.begin(), m_favoriteCodes.end());
    QList<Library> listed = filterLibraries(m_libraries, m_query, favorites, m_recentCodes);
    if (m_place.known()) {
        // Favourites first as ever; the rest by distance, or by the reader's district.
        const auto firstOther = std::stable_partition(listed.begin(), listed.end(), [&](const Library &l) {
            return favorites.contains(l.code);
        });
        QList<Library> others(firstOther, listed.end());
        listed.erase(firstOther, listed.end());
        lendwise::places::sortByPlace(others, m_place);
        listed.append(others);
    }
    QVariantList rows;
    rows.reserve(listed.size());
    for (const Library &library : std::as_const(listed)) {
        const bool favorite = favorites.contains(library.code);
        // An empty selected code is "none chosen": no row is current then.
        const bool current = !m_selectedCode.isEmpty() && library.code == m_selectedCode;
        const lendwise::places::PlaceTexts &place = texts(library);
        QStringList details;
        for (const QString &part : {library.districtName(), place.distance, place.openingState})
            if (!part.isEmpty())
                details.append(part);
        const QString detailText = details.join(u" · "_s);
        // The name first and "当前" last, as before places: readers know where to look.
        QString spoken = library.name;
        // Passing both values to one arg call fills the markers in a single pass, so a "%2" inside
        // a library's name stays as text. Each round wraps the sentence so far, giving name, then
        // distance, then opening state.
        for (const QString &part : {place.distance, place.openingState})
            if (!part.isEmpty())
                spoken = QCoreApplication::translate("LibrarySelector", "%1，%2").arg(spoken, part);
        if (current)
            spoken = QCoreApplication::translate("LibrarySelector", "%1，当前").arg(spoken);
        rows.append(QVariantMap{
            {u"library"_s, QVariant::fromValue(library)},
            {u"code"_s, library.code},
            {u"name"_s, library.name},
            {u"current"_s, current},
            {u"accessibleName"_s, spoken},
            {u"favorite"_s, favorite},
            {u"starTooltip"_s,
             favorite ? QCoreApplication::translate("LibrarySelector", "取消常用")
                      : QCoreApplication::translate("LibrarySelector", "设为常用")},
            {u"district"_s, library.districtName()},
            {u"distanceText"_s, place.distance},
            {u"openingText"_s, place.openingState},
            {u"detailText"_s, detailText},
        });
    }
    // Comparing the finished rows keeps the view from rebuilding when an input changed nothing
    // visible. The opening text is part of the rows, so a library that has just closed still
    // counts as a change.
    if (rows == m_filtered)
        return;
    m_filtered = rows;
    Q_EMIT filteredChanged();
}
