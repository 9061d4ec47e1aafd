/*
 * Scales the design's pixel sizes to the application font. create() measures the font and the
 * screen's DPI once, and the resulting factor stays fixed in m_scale. The two static helpers
 * measure rows and texts without it.
 */
#include "text_sizes.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

TextSizes::TextSizes(qreal scale, QObject *parent)
    : QObject(parent)
    , m_scale(scale > 0 ? scale : 1.0)
{
}

TextSizes *TextSizes::create(QQmlEngine *, QJSEngine *)
{
    // The engine takes ownership of a singleton it gets from create().
    const QScreen *screen = QGuiApplication::primaryScreen();
    return new TextSizes(scaleFor(QGuiApplication::font(), screen ? screen->logicalDotsPerInchY() : 96.0));
}

qreal TextSizes::scaleFor(const QFont &applicationFont, qreal logicalDpi)
{
    // QFont reports -1 here when its size was set in points. 10 pt at 96 DPI gives 13.33 px, a
    // scale of about 1.03.
    qreal pixels = applicationFont.pixelSize();
    if (pixels <= 0 && applicationFont.pointSizeF() > 0 && logicalDpi > 0)
        pixels = applicationFont.pointSizeF() * logicalDpi / 72.0;
    return pixels > 0 ? pixels / kDesignBodyPixels : 1.0;
}

int TextSizes::pixels(int designPixels) const
{
    // Never below 1, since QFont rejects a pixel size of 0.
    return std::max(1, int(std::lround(designPixels * m_scale)));
}

int TextSizes::grown(int designPixels) const
{
    return std::max(designPixels, pixels(designPixels));
}

bool TextSizes::fitOnOneLine(qreal available, const QList<qreal> &widths, qreal spacing)
{
    qreal needed = 0;
    int shown = 0;
    for (const qreal width : widths) {
        // A hidden part takes no room and no spacing.
        if (width <= 0)
            continue;
        needed += width;
        ++shown;
    }
    if (shown > 1)
        needed += spacing * (shown - 1);
    // Half a pixel of slack absorbs rounding: 100 and 50 with spacing 8 need 158 and fit in 157.5.
    return needed <= available + 0.5;
}

int TextSizes::widestText(const QStringList &texts, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return int(std::ceil(widest));
}
