#include "window/icons/symbol_icon.h"

#include "window/icons/symbols.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Parsed renderers by symbol and colour. Icons are painted during the scene graph's sync, which
// may run on the render thread, hence the lock. The set of symbols is fixed and colours come
// from the palette, so the cache stays small; the cap only guards against animated colours.
std::shared_ptr<QSvgRenderer> sharedRenderer(const QString &symbol, const QColor &color)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    constexpr qsizetype kMaxEntries = 256;

    const QString key = symbol + QLatin1Char('\n') + color.name(QColor::HexRgb);
    QMutexLocker lock(&mutex);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return it.value();
    const QByteArray svg = SymbolIcon::tintedSvg(symbol, color);
    std::shared_ptr<QSvgRenderer> renderer;
    if (!svg.isEmpty())
        renderer = std::make_shared<QSvgRenderer>(svg);
    if (cache.size() >= kMaxEntries)
        cache.clear();
    cache.insert(key, renderer);
    return renderer;
}

} // namespace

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
    invalidate();
    Q_EMIT symbolChanged();
}

void SymbolIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
    Q_EMIT colorChanged();
}

bool SymbolIcon::isValid() const
{
    const QSvgRenderer *svg = renderer();
    return svg && svg->isValid();
}

QSvgRenderer *SymbolIcon::renderer() const
{
    if (!m_resolved) {
        m_renderer = sharedRenderer(m_symbol, m_color);
        m_resolved = true;
    }
    return m_renderer.get();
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

void SymbolIcon::invalidate()
{
    m_renderer.reset();
    m_resolved = false;
    update();
}

void SymbolIcon::paint(QPainter *painter)
{
    QSvgRenderer *svg = renderer();
    if (!svg || !svg->isValid())
        return;
    painter->setOpacity(m_color.alphaF());
    const qreal side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    svg->render(painter, square);
}

QUrl Icons::source(const QString &symbol) const
{
    return symbolUrl(symbol);
}
