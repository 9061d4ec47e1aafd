#include "window/icons/symbol_icon.h"

#include "window/icons/symbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

SymbolIcon::SymbolIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

SymbolIcon::~SymbolIcon() = default;

void SymbolIcon::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    reload();
    Q_EMIT symbolChanged();
}

void SymbolIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    reload();
    Q_EMIT colorChanged();
}

bool SymbolIcon::isValid() const
{
    return m_renderer && m_renderer->isValid();
}

QByteArray SymbolIcon::tintedSvg(const QString &symbol, const QColor &color)
{
    const QString path = symbolResourcePath(symbol);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SVG colours carry no alpha; the opacity is applied when painting.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return svg;
}

void SymbolIcon::reload()
{
    const QByteArray svg = tintedSvg(m_symbol, m_color);
    if (svg.isEmpty())
        m_renderer.reset();
    else
        m_renderer = std::make_unique<QSvgRenderer>(svg);
    update();
}

void SymbolIcon::paint(QPainter *painter)
{
    if (!isValid())
        return;
    painter->setOpacity(m_color.alphaF());
    const qreal side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    m_renderer->render(painter, square);
}

QUrl Icons::source(const QString &symbol) const
{
    return symbolUrl(symbol);
}
