#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The views' text sizes follow the desktop's font size. Each view states the size it was drawn
// with for a 13 px body text; the size shown is that times the application font's size (the
// desktop's, in the Simplified Chinese family) over 13 px, so that headings keep their
// proportion to the body whatever size the reader chose.
class TextSizes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal scale READ scale CONSTANT)

public:
    static constexpr int kDesignBodyPixels = 13;

    explicit TextSizes(qreal scale, QObject *parent = nullptr);

    // One per engine, for the application font at that time.
    static TextSizes *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The application font's size in pixels (a point size at the screen's logical DPI, so that
    // a desktop that enlarges text through its DPI enlarges it here too) over the design's
    // body size.
    static qreal scaleFor(const QFont &applicationFont, qreal logicalDpi);

    qreal scale() const { return m_scale; }
    // A size of the design, in pixels, as shown now.
    Q_INVOKABLE int pixels(int designPixels) const;
    // A box of the design sized for its text: it grows with a larger text and keeps the
    // design's size with a smaller one.
    Q_INVOKABLE int grown(int designPixels) const;

    // Whether boxes of these widths fit side by side, `spacing` apart, in `available`: a row
    // that does not goes onto two lines instead of squeezing or clipping its controls.
    Q_INVOKABLE static bool fitOnOneLine(qreal available, const QList<qreal> &widths, qreal spacing);
    // The width the longest of `texts` takes in `font`, in whole pixels: a menu as wide as its
    // longest option.
    Q_INVOKABLE static int widestText(const QStringList &texts, const QFont &font);

private:
    qreal m_scale;
};
