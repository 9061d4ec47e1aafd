/*
 * Decides how the sheet's favourite button reads by looking up the shown book among the
 * favourites. The setters drop equal input and otherwise emit the one shared changed() signal, and
 * text, symbol and tooltip each ask isFavorite() afresh, so they agree with each other.
 */
#include "detail/detail_sheet_model.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

DetailSheetModel::DetailSheetModel(QObject *parent)
    : QObject(parent)
{
}

void DetailSheetModel::setBook(const QVariant &value)
{
    const Book book = value.value<Book>();
    if (book == m_book)
        return;
    m_book = book;
    Q_EMIT changed();
}

QVariant DetailSheetModel::selectedValue() const
{
    return m_selected ? QVariant::fromValue(*m_selected) : QVariant();
}

// A value that is not a Book clears the selection.
void DetailSheetModel::setSelected(const QVariant &value)
{
    const std::optional<Book> selected = value.canConvert<Book>() ? std::optional(value.value<Book>()) : std::nullopt;
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT changed();
}

QVariantList DetailSheetModel::favoriteBookValues() const
{
    QVariantList out;
    for (const Book &book : m_favoriteBooks)
        out.append(QVariant::fromValue(book));
    return out;
}

void DetailSheetModel::setFavoriteBooks(const QVariantList &books)
{
    QList<Book> list;
    for (const QVariant &value : books) {
        // Entries that are not books are skipped before the comparison, so they cause no signal by
        // themselves; a different order does.
        if (value.canConvert<Book>())
            list.append(value.value<Book>());
    }
    if (list == m_favoriteBooks)
        return;
    m_favoriteBooks = list;
    Q_EMIT changed();
}

// Either key is enough. The ISBN counts only when it is present, as two books without one would
// otherwise match on empty strings; equal ids match even when the ISBNs differ.
bool DetailSheetModel::sameBook(const Book &stored, const Book &given)
{
    return (!given.isbn.isEmpty() && given.isbn == stored.isbn) || given.bookId == stored.bookId;
}

bool DetailSheetModel::isFavorite() const
{
    const Book shown = shownBook();
    return std::any_of(m_favoriteBooks.begin(), m_favoriteBooks.end(),
                       [&shown](const Book &stored) { return sameBook(stored, shown); });
}

QString DetailSheetModel::favoriteText() const
{
    return isFavorite() ? QCoreApplication::translate("DetailSheet", "取消收藏")
                        : QCoreApplication::translate("DetailSheet", "收藏");
}

QString DetailSheetModel::favoriteSymbol() const
{
    return isFavorite() ? u"heart.fill"_s : u"heart"_s;
}

QString DetailSheetModel::favoriteTooltip() const
{
    return isFavorite() ? QCoreApplication::translate("DetailSheet", "从收藏中移除")
                        : QCoreApplication::translate("DetailSheet", "加入我的收藏");
}
