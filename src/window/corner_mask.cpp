/*
 * Fills the area between an item's bounds and the rounded rectangle inscribed in them, leaving the
 * middle unpainted so that what lies beneath shows through. Each setter ignores an equal value,
 * otherwise stores it, schedules a repaint and signals; paint() then works from the stored values.
 */
#include "window/corner_mask.h"

#include <QPainter>
#include <QPainterPath>

CornerMask::CornerMask(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CornerMask::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void CornerMask::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void CornerMask::setShadow(QQuickItem *shadow)
{
    if (shadow == m_shadow)
        return;
    m_shadow = shadow;
    update();
    Q_EMIT shadowChanged();
}

void CornerMask::paint(QPainter *painter)
{
    if (m_radius <= 0)
        return;
    const QRectF bounds(0, 0, width(), height());
    QPainterPath outside;
    outside.addRect(bounds);
    QPainterPath inside;
    inside.addRoundedRect(bounds, m_radius, m_radius);
    const QPainterPath corners = outside.subtracted(inside);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(corners, m_color);
    if (!m_shadow)
        return;
    // The layers in their stacking order, each where it lies under this item.
    const QList<QQuickItem *> layers = m_shadow->childItems();
    for (const QQuickItem *layer : layers) {
        // Layers are read by property name: a child without a colour yields an invalid QColor and
        // is skipped, and one without a radius gets 0, a square shape.
        const QColor color = layer->property("color").value<QColor>();
        if (!layer->isVisible() || !color.isValid() || layer->width() <= 0 || layer->height() <= 0)
            continue;
        const QRectF area = mapRectFromItem(layer, QRectF(0, 0, layer->width(), layer->height()));
        const qreal radius = layer->property("radius").toReal();
        QPainterPath shape;
        shape.addRoundedRect(area, radius, radius);
        // The intersection keeps each layer inside the corners, so that it never tints the middle.
        painter->fillPath(corners.intersected(shape), color);
    }
}
