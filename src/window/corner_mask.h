#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Paints the background colour over the corners outside a rounded rectangle: rounded clipping
// for covers that works on the software scene graph, where `clip` is rectangular only and
// masks need shaders. Only correct over a plain background of that colour. When the shape
// casts a shadow, the corners repaint that shadow's layers too, so no pale wedge covers it.
class CornerMask : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The SoftShadow under the shape: its child rectangles are the layers to repaint.
    Q_PROPERTY(QQuickItem *shadow READ shadow WRITE setShadow NOTIFY shadowChanged)

public:
    explicit CornerMask(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);
    QQuickItem *shadow() const { return m_shadow; }
    void setShadow(QQuickItem *shadow);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();
    void shadowChanged();

private:
    qreal m_radius = 0;
    QColor m_color{Qt::white};
    QPointer<QQuickItem> m_shadow;
};
