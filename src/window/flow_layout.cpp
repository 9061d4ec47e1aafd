/*
 * Wraps child items onto lines in two passes: measure() finds the total height, then place()
 * repeats the same walk to produce positions. Both must break lines by the same rule, or the
 * implicit height would not match where the children land. Changes only request a polish, and Qt
 * Quick runs updatePolish() before the next frame, so several changes can share one layout.
 */
#include "window/flow_layout.h"

#include <algorithm>

namespace flow {

QSizeF measure(const QList<QSizeF> &sizes, qreal spacing, std::optional<qreal> proposedWidth)
{
    const qreal width = proposedWidth.value_or(kUnspecifiedWidth);
    qreal x = 0;
    qreal lineHeight = 0;
    qreal finishedHeight = 0;
    for (const QSizeF &size : sizes) {
        // With spacing 10 and two children 50 wide, x is 60 at the second: a width of 100 wraps it
        // (110 > 100), a width of 110 keeps it. The x > 0 test stops an oversized first child from
        // opening an empty line above itself.
        if (x > 0 && x + size.width() > width) {
            finishedHeight += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    // The last line was never added to finishedHeight, so it is added here without spacing below
    // it. An empty list gives height 0.
    return {width, finishedHeight + lineHeight};
}

QList<QPointF> place(const QRectF &bounds, const QList<QSizeF> &sizes, qreal spacing)
{
    QList<QPointF> positions;
    positions.reserve(sizes.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal lineHeight = 0;
    for (const QSizeF &size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.right()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        positions.append({x, y});
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    return positions;
}

} // namespace flow

FlowLayout::FlowLayout(QQuickItem *parent)
    : QQuickItem(parent)
{
    setImplicitWidth(flow::kUnspecifiedWidth);
}

void FlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    polish();
    Q_EMIT spacingChanged();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        // Any change of a child's ideal size or visibility means a new layout.
        QQuickItem *child = value.item;
        connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // A removed child may live on under another parent, so its connections must go or it would
        // keep triggering layouts here.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width decides the wrapping. Ignoring height changes also keeps the implicit height
    // set in updatePolish() from requesting another pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

QList<QQuickItem *> FlowLayout::laidOutChildren() const
{
    QList<QQuickItem *> items;
    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *child : children) {
        if (child->isVisible() && child->implicitWidth() > 0 && child->implicitHeight() > 0)
            items.append(child);
    }
    return items;
}

void FlowLayout::updatePolish()
{
    const QList<QQuickItem *> items = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(items.size());
    for (const QQuickItem *item : items)
        sizes.append({item->implicitWidth(), item->implicitHeight()});

    // Before the item has a width, the layout is made for kUnspecifiedWidth and runs again once a
    // width arrives.
    const std::optional<qreal> proposed = width() > 0 ? std::optional<qreal>(width()) : std::nullopt;
    const QSizeF measured = flow::measure(sizes, m_spacing, proposed);
    setImplicitHeight(measured.height());

    const qreal grantedWidth = width() > 0 ? width() : measured.width();
    const QList<QPointF> positions = flow::place(QRectF(0, 0, grantedWidth, measured.height()), sizes, m_spacing);
    // items, sizes and positions share one index, as place() returns one point per size.
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setPosition(positions[i]);
        items[i]->setSize(sizes[i]);
    }
}
