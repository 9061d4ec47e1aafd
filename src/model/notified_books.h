#pragma once

#include "records/records.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The books that notifications were posted for, by notification identifier, so that a click
// on a notification can show its book again. Only the most recent few are kept: a notification
// older than that has long left the screen.
class NotifiedBooks
{
public:
    static constexpr qsizetype kCapacity = 20;

    void remember(const QString &identifier, const Book &book);
    std::optional<Book> book(const QString &identifier) const;

private:
    QList<std::pair<QString, Book>> m_books; // newest last
};
