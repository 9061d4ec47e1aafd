#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The placeholder's back layer: a brick-red gradient from the top-leading to the
// bottom-trailing corner. Painted, so that the software renderer draws it too.
class PlaceholderGradient : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PlaceholderGradient(QQuickItem *parent = nullptr);

    static QColor startColor() { return QColor::fromRgbF(0.76f, 0.31f, 0.23f, 1.0f); }
    static QColor endColor() { return QColor::fromRgbF(0.45f, 0.18f, 0.15f, 1.0f); }

    void paint(QPainter *painter) override;
};
