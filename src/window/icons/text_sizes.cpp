#include "text_sizes.h"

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
    qreal pixels = applicationFont.pixelSize();
    if (pixels <= 0 && applicationFont.pointSizeF() > 0 && logicalDpi > 0)
        pixels = applicationFont.pointSizeF() * logicalDpi / 72.0;
    return pixels > 0 ? pixels / kDesignBodyPixels : 1.0;
}

int TextSizes::pixels(int designPixels) const
{
    return std::max(1, int(std::lround(designPixels * m_scale)));
}
