#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSvgRenderer;

// One symbol of the bundled set, drawn in a given colour. The SVGs draw with "currentColor",
// which is replaced by `color` before rendering, so no shader effect is needed to tint them
// (the software scene graph has none).
class SymbolIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY symbolChanged)

public:
    explicit SymbolIcon(QQuickItem *parent = nullptr);
    ~SymbolIcon() override;

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);
    bool isValid() const;

    void paint(QPainter *painter) override;

    // The symbol's SVG with its drawing colour set; empty for an unknown symbol.
    static QByteArray tintedSvg(const QString &symbol, const QColor &color);

Q_SIGNALS:
    void symbolChanged();
    void colorChanged();

private:
    void invalidate();
    QSvgRenderer *renderer() const;

    QString m_symbol;
    QColor m_color{Qt::black};
    // Shared by every icon of the same symbol and colour, and resolved only when the icon is
    // painted or asked whether it is valid: a hidden icon never parses its SVG.
    mutable std::shared_ptr<QSvgRenderer> m_renderer;
    mutable bool m_resolved = false;
};

// QML access to the symbol table, for controls that take an icon URL (icon.source). The page
// itself uses SymbolLabel: an icon image loads every image format plugin and, under OpenGL, a
// texture atlas.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QUrl source(const QString &symbol) const;
};
