/*
 * Keeps two book lists and two open/closed flags in memory and mirrors them in the settings store.
 * Construction reads the stored state straight into the fields, so it signals no change. Later
 * list changes are made on a copy and handed to a setter, which signals only a real difference;
 * the list is then written back. Without a settings store the same operations work in memory
 * alone.
 */
#include "model/shelves.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/settings_store.h"
#include "records/json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

Shelves::Shelves(SettingsStore *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    if (!m_settings)
        return;
    if (m_settings->contains(SettingsKeys::favoriteShelfExpanded))
        m_favoriteShelfExpanded
            = m_settings->boolean(SettingsKeys::favoriteShelfExpanded).value_or(m_favoriteShelfExpanded);
    if (m_settings->contains(SettingsKeys::recentShelfExpanded))
        m_recentShelfExpanded = m_settings->boolean(SettingsKeys::recentShelfExpanded).value_or(m_recentShelfExpanded);
    m_favoriteBooks = loadBooks(SettingsKeys::favoriteBooks);
    m_recentlyViewedBooks = loadBooks(SettingsKeys::recentlyViewedBooks);
}

bool Shelves::sameBook(const Book &stored, const Book &given)
{
    // A blank given ISBN is left out, or two books without one would match on that alone.
    // Differing ISBNs do not settle the matter: the ids are still compared.
    if (!given.isbn.isEmpty() && TextRules::sameText(stored.isbn, given.isbn))
        return true;
    return TextRules::sameText(stored.bookId, given.bookId);
}

bool Shelves::isFavorite(const Book &book) const
{
    return std::any_of(m_favoriteBooks.cbegin(), m_favoriteBooks.cend(),
                       [&](const Book &stored) { return sameBook(stored, book); });
}

void Shelves::toggleFavorite(const Book &book)
{
    // The edit goes to a copy because the setter compares it with the member; a list changed in
    // place would show no difference and send no signal.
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

void Shelves::saveRecentlyViewed(const Book &book)
{
    QList<Book> books = m_recentlyViewedBooks;
    // Removing the old entry first moves a reopened book to the front. With ten kept, reopening
    // one goes 10, 9, 10 and loses nothing; a new book goes 10, 11, 10 and drops the oldest.
    books.removeIf([&](const Book &stored) { return sameBook(stored, book); });
    books.prepend(book);
    if (books.size() > maxRecentlyViewed)
        books.resize(maxRecentlyViewed);
    setRecentlyViewedBooks(books);
    persistBooks(m_recentlyViewedBooks, SettingsKeys::recentlyViewedBooks);
}

void Shelves::toggleShelf(const QString &name)
{
    if (name == "favorite"_L1) {
        m_favoriteShelfExpanded = !m_favoriteShelfExpanded;
        Q_EMIT favoriteShelfExpandedChanged();
        if (m_settings)
            m_settings->setBoolean(SettingsKeys::favoriteShelfExpanded, m_favoriteShelfExpanded);
    } else {
        m_recentShelfExpanded = !m_recentShelfExpanded;
        Q_EMIT recentShelfExpandedChanged();
        if (m_settings)
            m_settings->setBoolean(SettingsKeys::recentShelfExpanded, m_recentShelfExpanded);
    }
}

void Shelves::setFavoriteBooks(const QList<Book> &books)
{
    if (m_favoriteBooks == books)
        return;
    m_favoriteBooks = books;
    Q_EMIT favoriteBooksChanged();
}

void Shelves::setRecentlyViewedBooks(const QList<Book> &books)
{
    if (m_recentlyViewedBooks == books)
        return;
    m_recentlyViewedBooks = books;
    Q_EMIT recentlyViewedBooksChanged();
}

QList<Book> Shelves::loadBooks(QLatin1StringView key) const
{
    // Uses `m_settings` unchecked: the constructor calls this only after its null test.
    const std::optional<QByteArray> data = m_settings->data(key);
    if (!data)
        return {};
    try {
        return readBooks(*data);
    } catch (const LendwiseError &) {
        // A list that cannot be read counts as an empty shelf, so it does not stop construction.
        return {};
    }
}

void Shelves::persistBooks(const QList<Book> &books, QLatin1StringView key)
{
    if (m_settings)
        m_settings->setData(key, writeBooks(books));
}
