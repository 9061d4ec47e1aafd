#pragma once

#include <QColor>

// The two palettes; which one shows is the desktop's choice (DesktopSettings).
enum class ColorScheme { Light, Dark };

// Every colour the views paint with, one set per scheme. Translucent roles are meant to be laid
// over the background they are named for; `over()` gives the colour the reader then sees.
struct Palette
{
    ColorScheme scheme = ColorScheme::Light;

    // Backgrounds.
    QColor window; // the page
    QColor toolbar; // the window's toolbar
    QColor surface; // raised panels: the search box, the suggestion list, popovers
    QColor subtleSurface; // translucent panels on the page: the no-results panel, shelf buttons
    QColor field; // the filter row inside the library popover, over `surface`
    QColor sheet; // the detail sheet under its cover tint
    QColor hover; // a row under the pointer, over its background
    QColor dim; // the modal dim over the window behind a sheet

    // Texts and symbols.
    QColor text;
    QColor secondaryText;
    QColor tertiaryText; // decoration only (separators, the clear symbol); never a sentence
    QColor accentText; // green headers and links
    QColor titleText; // result titles
    QColor errorText;
    QColor ratingText; // the orange star and rating number
    QColor onAccent; // text on `accent` and on the status fills

    // Lines, fills and shadows.
    QColor separator;
    QColor outline; // the search box's stroke
    QColor accent; // the prominent buttons' fill
    QColor accentDisabled;
    QColor highlight; // the highlighted suggestion, over `surface`
    QColor warningTint; // the "no result under these filters" panel, over `window`
    QColor mutedFill; // placeholders and panels that only group (skeleton, intro, progress)
    QColor selection; // selected text
    QColor focusRing;
    QColor shadow; // opaque; views scale its opacity by `shadowStrength`
    qreal shadowStrength = 1;

    // Status fills behind white text: available, not available now, not held, failed.
    QColor statusGreen;
    QColor statusOrange;
    QColor statusGray;
    QColor statusRed;

    // The sheet's cover tint: the accent's opacity at the gradient's start and middle, the
    // veil of `sheet` over the gradient, and the header bar's tint.
    qreal tintStart = 0.26;
    qreal tintMiddle = 0.11;
    qreal veil = 0.52;
    qreal headerTint = 0.13;

    static Palette forScheme(ColorScheme scheme);

    // A cover's accent as the sheet tints with it: saturation and lightness kept in a band
    // where the sheet's text stays readable over the tint.
    QColor sheetAccent(const QColor &accent) const;
    // A status fill used as text on the page or the sheet: the fill itself on light
    // backgrounds, a lighter shade of it on dark ones.
    QColor statusText(const QColor &fill) const;

    // What the reader sees at the sheet's gradient position 0 (start) … 1 (end) for a cover
    // accent, under the veil; `header` adds the header bar's tint.
    QColor sheetBackground(const QColor &accent, qreal position, bool header = false) const;
};

// `top` composited over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom);
// WCAG 2 relative luminance and contrast ratio (1 … 21) of two opaque colours.
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
