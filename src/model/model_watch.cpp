#include "app_model.h"

// The model's side of the watch list: which libraries a watched book is checked at, and
// whether the open book is watched.

void AppModel::connectWatchList()
{
    WatchList *list = m_services.watchList;
    if (!list)
        return;
    connect(this, &AppModel::selectedChanged, this, &AppModel::selectedWatchedChanged);
    connect(list, &WatchList::countChanged, this, &AppModel::selectedWatchedChanged);
}

bool AppModel::selectedWatched() const
{
    return m_services.watchList && m_selected && m_services.watchList->isWatched(m_selected->id());
}

void AppModel::toggleWatch(const Book &book)
{
    WatchList *list = m_services.watchList;
    if (!list)
        return;
    if (list->isWatched(book.id())) {
        list->unwatch(book.id());
        return;
    }
    // The chosen library, then the same libraries "其他图书馆" shows for the book.
    const QString chosenCode = m_selectedCode.value_or(QString());
    const auto chosen = std::find_if(m_libraries.cbegin(), m_libraries.cend(),
                                     [&chosenCode](const Library &library) { return library.code == chosenCode; });
    if (chosen == m_libraries.cend()) {
        list->explainRefusal(tr("请先选择图书馆，再设到馆提醒"));
        return;
    }
    list->watch(book, WatchList::watchTargets(*chosen, NearbyCheck::chooseLibraries(m_libraries, m_favoriteLibraryCodes,
                                                                                    m_recentLibraryCodes, chosenCode)));
}
