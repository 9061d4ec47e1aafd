#pragma once

#include "platform/palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class DesktopSettings;
class QJSEngine;
class QQmlEngine;

// The palette of the current colour scheme, for every view of the window and the detail sheet.
// One per engine; its owner switches the scheme and every binding follows.
class Colors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor window READ window NOTIFY changed)
    Q_PROPERTY(QColor toolbar READ toolbar NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor subtleSurface READ subtleSurface NOTIFY changed)
    Q_PROPERTY(QColor field READ field NOTIFY changed)
    Q_PROPERTY(QColor sheet READ sheet NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)
    Q_PROPERTY(QColor dim READ dim NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    Q_PROPERTY(QColor titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QColor errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QColor ratingText READ ratingText NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentDisabled READ accentDisabled NOTIFY changed)
    Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QColor warningTint READ warningTint NOTIFY changed)
    Q_PROPERTY(QColor mutedFill READ mutedFill NOTIFY changed)
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(QColor statusGreen READ statusGreen NOTIFY changed)
    Q_PROPERTY(QColor statusOrange READ statusOrange NOTIFY changed)
    Q_PROPERTY(QColor statusGray READ statusGray NOTIFY changed)
    Q_PROPERTY(QColor statusRed READ statusRed NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    // The mixing functions below, reached through a property so that a binding that calls one
    // ("Colors.mix.shadowAt(0.1)") is evaluated again when the scheme changes; a binding that
    // calls a method directly on Colors keeps the colour of the scheme it started in.
    Q_PROPERTY(Colors *mix READ mix NOTIFY changed)

public:
    // No default: QML must build the singleton through create(), which finds the installed one.
    explicit Colors(ColorScheme scheme, QObject *parent = nullptr);

    static Colors *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    ColorScheme scheme() const { return m_palette.scheme; }
    void setScheme(ColorScheme scheme);
    // Takes the desktop's scheme now and on every change; light when it has no preference.
    void follow(const DesktopSettings *desktop);
    static ColorScheme schemeOf(const DesktopSettings &desktop);
    const Palette &palette() const { return m_palette; }

    bool dark() const { return m_palette.scheme == ColorScheme::Dark; }
    QColor window() const { return m_palette.window; }
    QColor toolbar() const { return m_palette.toolbar; }
    QColor surface() const { return m_palette.surface; }
    QColor subtleSurface() const { return m_palette.subtleSurface; }
    QColor field() const { return m_palette.field; }
    QColor sheet() const { return m_palette.sheet; }
    QColor hover() const { return m_palette.hover; }
    QColor dim() const { return m_palette.dim; }
    QColor text() const { return m_palette.text; }
    QColor secondaryText() const { return m_palette.secondaryText; }
    QColor tertiaryText() const { return m_palette.tertiaryText; }
    QColor accentText() const { return m_palette.accentText; }
    QColor titleText() const { return m_palette.titleText; }
    QColor errorText() const { return m_palette.errorText; }
    QColor ratingText() const { return m_palette.ratingText; }
    QColor onAccent() const { return m_palette.onAccent; }
    QColor separator() const { return m_palette.separator; }
    QColor outline() const { return m_palette.outline; }
    QColor accent() const { return m_palette.accent; }
    QColor accentDisabled() const { return m_palette.accentDisabled; }
    QColor highlight() const { return m_palette.highlight; }
    QColor warningTint() const { return m_palette.warningTint; }
    QColor mutedFill() const { return m_palette.mutedFill; }
    QColor selection() const { return m_palette.selection; }
    QColor focusRing() const { return m_palette.focusRing; }
    QColor statusGreen() const { return m_palette.statusGreen; }
    QColor statusOrange() const { return m_palette.statusOrange; }
    QColor statusGray() const { return m_palette.statusGray; }
    QColor statusRed() const { return m_palette.statusRed; }
    QColor shadow() const { return m_palette.shadow; }
    Colors *mix() { return this; }

    // The shadow colour at a shape's opacity, deepened as the scheme needs.
    Q_INVOKABLE QColor shadowAt(qreal strength) const;
    // The sheet's gradient stop at `position` (0, 0.5 or 1) for a cover accent, before the veil.
    Q_INVOKABLE QColor sheetGradient(const QColor &accent, qreal position) const;
    // The veil of the sheet's own colour over the gradient.
    Q_INVOKABLE QColor sheetVeil() const;
    Q_INVOKABLE QColor headerTint(const QColor &accent) const;
    Q_INVOKABLE QColor statusText(const QColor &fill) const { return m_palette.statusText(fill); }
    // `color` at `alpha`: tints of the status and accent colours.
    Q_INVOKABLE QColor alpha(const QColor &color, qreal alpha) const;

Q_SIGNALS:
    void changed();

private:
    Palette m_palette;
};

// Gives the engine's views this palette. Call before the first view is created; without it
// they are light.
void installColors(QQmlEngine *engine, Colors *colors);
