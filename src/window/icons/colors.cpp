/*
 * Holds the current palette for QML and mixes translucent colours from it. installColors() leaves
 * a pointer on the engine as a dynamic property, and create() looks it up there when QML first
 * needs the singleton. A scheme change swaps the whole palette before emitting changed(), so
 * bindings read only new colours.
 */
#include "window/icons/colors.h"

#include "platform/desktop_settings.h"

#include <QQmlEngine>

namespace {

constexpr char kColorsProperty[] = "_lendwiseColors";

} // namespace

Colors::Colors(ColorScheme scheme, QObject *parent)
    : QObject(parent)
    , m_palette(Palette::forScheme(scheme))
{
}

Colors *Colors::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    if (auto *installed = qmlEngine->property(kColorsProperty).value<Colors *>()) {
        // Without this the QML engine would own the returned singleton and delete an object that
        // belongs to C++.
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    return new Colors(ColorScheme::Light);
}

void Colors::setScheme(ColorScheme scheme)
{
    if (scheme == m_palette.scheme)
        return;
    m_palette = Palette::forScheme(scheme);
    Q_EMIT changed();
}

ColorScheme Colors::schemeOf(const DesktopSettings &desktop)
{
    return desktop.dark() ? ColorScheme::Dark : ColorScheme::Light;
}

void Colors::follow(const DesktopSettings *desktop)
{
    setScheme(schemeOf(*desktop));
    connect(desktop, &DesktopSettings::colorSchemeChanged, this, [this, desktop] { setScheme(schemeOf(*desktop)); });
}

QColor Colors::shadowAt(qreal strength) const
{
    // The cap keeps the opacity valid: strength 0.6 with a shadowStrength of 2 gives 1, not 1.2.
    return alpha(m_palette.shadow, std::min(1.0, strength * m_palette.shadowStrength));
}

QColor Colors::sheetGradient(const QColor &accent, qreal position) const
{
    if (position >= 1)
        return m_palette.sheet;
    // Positions are classed, not interpolated: 0.25 and 0.5 both take tintMiddle.
    return over(alpha(m_palette.sheetAccent(accent), position <= 0 ? m_palette.tintStart : m_palette.tintMiddle),
                m_palette.sheet);
}

QColor Colors::sheetVeil() const
{
    return alpha(m_palette.sheet, m_palette.veil);
}

QColor Colors::headerTint(const QColor &accent) const
{
    return alpha(m_palette.sheetAccent(accent), m_palette.headerTint);
}

QColor Colors::alpha(const QColor &color, qreal alpha) const
{
    QColor out = color;
    // Scales the colour's own opacity: 0.5 applied to a half-transparent colour gives 0.25.
    out.setAlphaF(float(alpha * color.alphaF()));
    return out;
}

void installColors(QQmlEngine *engine, Colors *colors)
{
    engine->setProperty(kColorsProperty, QVariant::fromValue(colors));
}
