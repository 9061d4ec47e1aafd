#pragma once

#include "records/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The result rows for a list view, changed in place: a new list updates the rows it shares
// with the old one by position and adds or removes only the rest, so that the view keeps its
// row items instead of building every row again for each search.
class BookRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the page presenter")

public:
    enum Role { BookRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Book> &books() const { return m_books; }
    void setBooks(const QList<Book> &books);

Q_SIGNALS:
    // After any change of the rows: a view treats the list as new.
    void replaced();

private:
    QList<Book> m_books;
};
