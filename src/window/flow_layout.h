#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Left-to-right placement that wraps like words in a paragraph. Both passes recompute from the
// children's ideal sizes; nothing is cached between them.
namespace flow {

// Width measured against when the caller proposes none: the search block's maximum width.
inline constexpr qreal kUnspecifiedWidth = 680;

// The container's size: always the full proposed width, and the height of all lines.
QSizeF measure(const QList<QSizeF> &sizes, qreal spacing, std::optional<qreal> proposedWidth);

// Top-left corner of every child inside `bounds`, in order. The first child of a line always
// stays on it, even when it overflows the right edge.
QList<QPointF> place(const QRectF &bounds, const QList<QSizeF> &sizes, qreal spacing);

} // namespace flow

// The QML container over the two passes. A child's ideal size is its implicit size; hidden
// children and children without size (the Repeater that makes the others) take no place.
class FlowLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> laidOutChildren() const;

    qreal m_spacing = 0;
};
