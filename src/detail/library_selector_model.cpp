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

void LibrarySelectorModel::setCurrentLibraryName(const QString &name)
{
    if (name == m_currentLibraryName)
        return;
    m_currentLibraryName = name;
    Q_EMIT inputsChanged();
}

QString LibrarySelectorModel::accessibleName() const
{
    return QCoreApplication::translate("LibrarySelector", "当前图书馆：%1").arg(m_currentLibraryName);
}

void LibrarySelectorModel::refilter()
{
    const QSet<QString> favorites(m_favoriteCodes.begin(), m_favoriteCodes.end());
    QVariantList rows;
    for (const Library &library : filterLibraries(m_libraries, m_query, favorites, m_recentCodes)) {
        const bool favorite = favorites.contains(library.code);
        // An empty selected code is "none chosen": no row is current then.
        const bool current = !m_selectedCode.isEmpty() && library.code == m_selectedCode;
        rows.append(QVariantMap{
            {u"library"_s, QVariant::fromValue(library)},
            {u"code"_s, library.code},
            {u"name"_s, library.name},
            {u"current"_s, current},
            {u"accessibleName"_s,
             current ? QCoreApplication::translate("LibrarySelector", "%1，当前").arg(library.name) : library.name},
            {u"favorite"_s, favorite},
            {u"starTooltip"_s,
             favorite ? QCoreApplication::translate("LibrarySelector", "取消常用")
                      : QCoreApplication::translate("LibrarySelector", "设为常用")},
        });
    }
    if (rows == m_filtered)
        return;
    m_filtered = rows;
    Q_EMIT filteredChanged();
}
