#pragma once

#include "records/records.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The sheet's header state: which book it shows and whether that book is a favourite.
class DetailSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant book READ bookValue WRITE setBook NOTIFY changed)
    Q_PROPERTY(QVariant selected READ selectedValue WRITE setSelected NOTIFY changed)
    Q_PROPERTY(QVariantList favoriteBooks READ favoriteBookValues WRITE setFavoriteBooks NOTIFY changed)

    // The model's selected book when there is one, else the book the sheet was opened with.
    Q_PROPERTY(QVariant shownBook READ shownBookValue NOTIFY changed)
    Q_PROPERTY(bool favorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(QString favoriteText READ favoriteText NOTIFY changed)
    Q_PROPERTY(QString favoriteTooltip READ favoriteTooltip NOTIFY changed)
    Q_PROPERTY(QString favoriteSymbol READ favoriteSymbol NOTIFY changed)

public:
    explicit DetailSheetModel(QObject *parent = nullptr);

    QVariant bookValue() const { return QVariant::fromValue(m_book); }
    void setBook(const QVariant &value);
    QVariant selectedValue() const;
    void setSelected(const QVariant &value);
    QVariantList favoriteBookValues() const;
    void setFavoriteBooks(const QVariantList &books);

    Book shownBook() const { return m_selected.value_or(m_book); }
    QVariant shownBookValue() const { return QVariant::fromValue(shownBook()); }
    bool isFavorite() const;
    QString favoriteText() const;
    QString favoriteTooltip() const;
    QString favoriteSymbol() const;

    // A stored book matches when the given ISBN is non-empty and equal, or the ids are equal.
    static bool sameBook(const Book &stored, const Book &given);

Q_SIGNALS:
    void changed();

private:
    Book m_book;
    std::optional<Book> m_selected;
    QList<Book> m_favoriteBooks;
};
