/*
 * Paints a diagonal two-colour gradient over the whole item.
 */
#include "covers/placeholder_gradient.h"

#include <QLinearGradient>
#include <QPainter>

PlaceholderGradient::PlaceholderGradient(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Both colours have full alpha and the fill covers the item, so blending can be skipped.
    setOpaquePainting(true);
}

void PlaceholderGradient::paint(QPainter *painter)
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, startColor());
    gradient.setColorAt(1, endColor());
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}
