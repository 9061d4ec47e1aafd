/*
 * Turns a replacement list into a tail removal, one dataChanged span and a tail insertion, in that
 * order. Each begin/end pair brackets its change of m_books, so that an attached view's row count
 * keeps in step. A list equal to the current one returns early and emits nothing, not even
 * replaced().
 */
#include "window/book_rows.h"

#include <algorithm>

int BookRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_books.size());
}

QVariant BookRows::data(const QModelIndex &index, int role) const
{
    if (role != BookRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QVariant::fromValue(m_books.at(index.row()));
}

QHash<int, QByteArray> BookRows::roleNames() const
{
    return {{BookRole, "book"}};
}

void BookRows::setBooks(const QList<Book> &books)
{
    if (books == m_books)
        return;
    const qsizetype before = m_books.size();
    const qsizetype after = books.size();
    if (after < before) {
        beginRemoveRows({}, int(after), int(before - 1));
        m_books.resize(after);
        endRemoveRows();
    }
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype row = 0; row < std::min(before, after); ++row) {
        if (m_books.at(row) == books.at(row))
            continue;
        m_books[row] = books.at(row);
        if (first < 0)
            first = row;
        last = row;
    }
    // One span runs from the first to the last changed row: A B C D becoming A X C Y announces
    // rows 1 to 3, unchanged C included.
    if (first >= 0)
        Q_EMIT dataChanged(index(int(first)), index(int(last)), {BookRole});
    if (after > before) {
        beginInsertRows({}, int(before), int(after - 1));
        m_books.append(books.mid(before));
        endInsertRows();
    }
    Q_EMIT replaced();
}
