/*
 * Holds identifier and book pairs in a small list, searched linearly.
 */
#include "model/notified_books.h"

void NotifiedBooks::remember(const QString &identifier, const Book &book)
{
    // Dropping an older entry first keeps identifiers unique and makes a repeated one the newest.
    m_books.removeIf([&](const auto &entry) { return entry.first == identifier; });
    m_books.append({identifier, book});
    if (m_books.size() > kCapacity)
        m_books.removeFirst();
}

std::optional<Book> NotifiedBooks::book(const QString &identifier) const
{
    for (const auto &[id, book] : m_books) {
        if (id == identifier)
            return book;
    }
    return std::nullopt;
}
