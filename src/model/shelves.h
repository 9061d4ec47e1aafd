#pragma once

#include "records/records.h"

#include <QObject>
#include <QVariantList>

class SettingsStore;

// The reader's own books: the favourites, the books opened lately, and whether each of the two
// shelves is open. All four survive a restart.
class Shelves : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList favoriteBooks READ favoriteBookValues NOTIFY favoriteBooksChanged)
    Q_PROPERTY(QVariantList recentlyViewedBooks READ recentlyViewedBookValues NOTIFY recentlyViewedBooksChanged)
    Q_PROPERTY(bool favoriteShelfExpanded READ favoriteShelfExpanded NOTIFY favoriteShelfExpandedChanged)
    Q_PROPERTY(bool recentShelfExpanded READ recentShelfExpanded NOTIFY recentShelfExpandedChanged)

public:
    static constexpr qsizetype maxRecentlyViewed = 10;

    // Reads what `settings` kept (none: starts empty and keeps nothing).
    explicit Shelves(SettingsStore *settings, QObject *parent = nullptr);

    const QList<Book> &favoriteBooks() const { return m_favoriteBooks; }
    const QList<Book> &recentlyViewedBooks() const { return m_recentlyViewedBooks; }
    bool favoriteShelfExpanded() const { return m_favoriteShelfExpanded; }
    bool recentShelfExpanded() const { return m_recentShelfExpanded; }

    // The same-book rule of the shelves and the favourite button: the ISBN when the given book
    // has one, else the id.
    static bool sameBook(const Book &stored, const Book &given);
    Q_INVOKABLE bool isFavorite(const Book &book) const;
    Q_INVOKABLE void toggleFavorite(const Book &book);
    // "favorite" toggles the favourites' shelf, any other name the recent one.
    Q_INVOKABLE void toggleShelf(const QString &name);
    // An opened book goes to the front of the recent shelf, at most ten kept.
    void saveRecentlyViewed(const Book &book);

    QVariantList favoriteBookValues() const { return toVariantList(m_favoriteBooks); }
    QVariantList recentlyViewedBookValues() const { return toVariantList(m_recentlyViewedBooks); }

Q_SIGNALS:
    void favoriteBooksChanged();
    void recentlyViewedBooksChanged();
    void favoriteShelfExpandedChanged();
    void recentShelfExpandedChanged();

private:
    void setFavoriteBooks(const QList<Book> &books);
    void setRecentlyViewedBooks(const QList<Book> &books);
    QList<Book> loadBooks(QLatin1StringView key) const;
    void persistBooks(const QList<Book> &books, QLatin1StringView key);

    SettingsStore *m_settings;
    QList<Book> m_favoriteBooks;
    QList<Book> m_recentlyViewedBooks;
    bool m_favoriteShelfExpanded = true;
    bool m_recentShelfExpanded = true;
};
