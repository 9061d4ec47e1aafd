/*
 * Keeps the reader's favourites, recently viewed books, shelf states and favourite libraries, and
 * runs the update check. The collection changes share one path: edit a local copy, hand it to the
 * setter, then store the member, so what is saved is what the model now holds. The update check
 * runs as a coroutine that publishes an offer only if the model still exists when the answer
 * arrives.
 */
#include "app_model.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxRecentlyViewed = 10;

} // namespace

// The ISBN is tried only when the given book has one, so two books without an ISBN are not matched
// by that. A differing ISBN is not the end either: an equal bookId still makes them the same book.
bool AppModel::sameBook(const Book &stored, const Book &given)
{
    if (!given.isbn.isEmpty() && TextRules::sameText(stored.isbn, given.isbn))
        return true;
    return TextRules::sameText(stored.bookId, given.bookId);
}

bool AppModel::isFavorite(const Book &book) const
{
    return std::any_of(m_favoriteBooks.cbegin(), m_favoriteBooks.cend(),
                       [&](const Book &stored) { return sameBook(stored, book); });
}

bool AppModel::isFavoriteLibrary(const QString &code) const
{
    return m_favoriteLibraryCodes.contains(code);
}

void AppModel::toggleFavorite(const Book &book)
{
    QList<Book> books = m_favoriteBooks;
    const auto match
        = std::find_if(books.begin(), books.end(), [&](const Book &stored) { return sameBook(stored, book); });
    if (match != books.end())
        books.erase(match);
    else
        books.prepend(book);
    setFavoriteBooks(books);
    persistBooks(m_favoriteBooks, SettingsKeys::favoriteBooks);
}

void AppModel::saveRecentlyViewed(const Book &book)
{
    QList<Book> books = m_recentlyViewedBooks;
    // Removing before prepending moves a book seen again to the front instead of listing it twice.
    // With ten stored, a new book makes eleven and the last one is cut; a book already among them
    // leaves nine plus one, so nothing is lost.
    books.removeIf([&](const Book &stored) { return sameBook(stored, book); });
    books.prepend(book);
    if (books.size() > kMaxRecentlyViewed)
        books.resize(kMaxRecentlyViewed);
    setRecentlyViewedBooks(books);
    persistBooks(m_recentlyViewedBooks, SettingsKeys::recentlyViewedBooks);
}

void AppModel::toggleShelf(const QString &name)
{
    // Any name other than "favorite" toggles the recent shelf.
    if (name == "favorite"_L1) {
        setFavoriteShelfExpanded(!m_favoriteShelfExpanded);
        if (m_services.settings)
            m_services.settings->setBoolean(SettingsKeys::favoriteShelfExpanded, m_favoriteShelfExpanded);
    } else {
        setRecentShelfExpanded(!m_recentShelfExpanded);
        if (m_services.settings)
            m_services.settings->setBoolean(SettingsKeys::recentShelfExpanded, m_recentShelfExpanded);
    }
}

void AppModel::toggleFavoriteLibrary(const Library &library)
{
    QSet<QString> codes = m_favoriteLibraryCodes;
    if (codes.contains(library.code))
        codes.remove(library.code);
    else
        codes.insert(library.code);
    setFavoriteLibraryCodes(codes);
    // A QSet has no fixed order, so the order of the stored codes carries no meaning.
    if (m_services.settings)
        m_services.settings->setStringArray(
            SettingsKeys::favoriteLibraryCodes,
            QStringList(m_favoriteLibraryCodes.cbegin(), m_favoriteLibraryCodes.cend()));
}

// --- Notification permission and update check ------------------------------------------------

void AppModel::requestNotificationPermission()
{
    if (m_services.notifier)
        m_services.notifier->requestPermission();
}

void AppModel::checkForUpdates()
{
    runUpdateCheck();
}

QCoro::Task<> AppModel::runUpdateCheck()
{
    QPointer<AppModel> self(this);
    // Copied before the first suspension, because the model may be destroyed while this coroutine
    // waits.
    const Backend backend = m_services.backend;
    co_await yieldToEventLoop();
    if (!self)
        co_return;

    std::optional<AppVersionResponse> offer;
    try {
        offer = co_await backend.appVersion();
    } catch (const LendwiseError &) {
        co_return;
    }
    if (!self || !offer)
        co_return;
    // Only a strictly newer version is offered; an equal or older one leaves the current state as
    // it is.
    if (TextRules::compareVersions(offer->version, m_appVersion) > 0)
        setUpdateAvailable(offer);
}
