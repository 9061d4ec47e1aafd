/*
 * Supplies the colours of the light and dark schemes and computes the ones that depend on a cover
 * or a status. The dark set starts as a copy of the light one and overrides most roles. For the
 * sheet, a cover's accent is first limited in saturation and lightness, then laid in translucent
 * layers over the sheet colour by the same compositing function that views can use for translucent
 * roles. Luminance and contrast are computed separately, from linearised channels.
 */
#include "platform/palette.h"

#include <algorithm>
#include <cmath>

namespace {

QColor rgba(int r, int g, int b, qreal alpha = 1)
{
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

// Undoes the sRGB encoding of a channel in 0 to 1, since luminance must be summed in linear light:
// 0.5 becomes about 0.214. Very dark values take the straight segment.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

Palette light()
{
    // The sheet's tint, veil and header strengths are not set here, so the light scheme uses the
    // defaults declared in the struct.
    Palette p;
    p.scheme = ColorScheme::Light;
    p.window = QColor::fromRgbF(0.985f, 0.976f, 0.954f);
    p.toolbar = QColor::fromRgbF(0.965f, 0.957f, 0.933f);
    p.surface = QColor(Qt::white);
    p.subtleSurface = rgba(255, 255, 255, 0.8);
    p.field = rgba(0, 0, 0, 0.045);
    p.sheet = QColor(0xf7, 0xf6, 0xf2);
    p.hover = rgba(0, 0, 0, 0.03);
    p.dim = rgba(0, 0, 0, 0.22);

    p.text = QColor(0x1d, 0x1d, 0x1f);
    // Black at 50 % (the first look) reads at 3.9:1 on the page: too faint for body text.
    p.secondaryText = QColor(0x4f, 0x4e, 0x54);
    p.tertiaryText = QColor(0x8c, 0x8b, 0x90);
    p.accentText = QColor::fromRgbF(0.2f, 0.49f, 0.3f);
    p.titleText = QColor::fromRgbF(0.14f, 0.39f, 0.23f);
    p.errorText = QColor(0xc4, 0x2b, 0x1c);
    p.ratingText = QColor(0xa8, 0x5b, 0x00);
    p.onAccent = QColor(Qt::white);

    p.separator = rgba(0, 0, 0, 0.1);
    p.outline = rgba(0, 0, 0, 0.16);
    p.accent = QColor::fromRgbF(0.2f, 0.49f, 0.3f);
    p.accentDisabled = QColor::fromRgbF(0.64f, 0.77f, 0.685f);
    p.highlight = QColor::fromRgbF(0.204f, 0.780f, 0.349f, 0.10f);
    p.warningTint = QColor::fromRgbF(1.0f, 0.584f, 0.0f, 0.07f);
    p.mutedFill = rgba(0, 0, 0, 0.045);
    p.selection = QColor(0xb3, 0xd7, 0xff);
    p.focusRing = QColor(0x2f, 0x6f, 0xd6);
    p.shadow = QColor(Qt::black);
    p.shadowStrength = 1;

    p.statusGreen = QColor(0x1a, 0x6e, 0x31);
    p.statusOrange = QColor(0x9a, 0x4f, 0x00);
    p.statusGray = QColor(0x5e, 0x5e, 0x64);
    p.statusRed = QColor(0xc4, 0x2b, 0x1c);
    return p;
}

Palette dark()
{
    // Roles not assigned below keep their light values: onAccent, shadow and the four status
    // fills. A new role added to light() also shows unchanged in the dark scheme until it is
    // overridden here.
    Palette p = light();
    p.scheme = ColorScheme::Dark;
    // Warm greys that keep the paper tone of the light page.
    p.window = QColor(0x1b, 0x1a, 0x18);
    p.toolbar = QColor(0x23, 0x22, 0x1f);
    p.surface = QColor(0x2c, 0x2b, 0x28);
    p.subtleSurface = rgba(255, 255, 255, 0.07);
    // Fills and lines switch from translucent black to translucent white, because they must
    // lighten a dark background to be seen.
    p.field = rgba(255, 255, 255, 0.07);
    p.sheet = QColor(0x22, 0x21, 0x1e);
    p.hover = rgba(255, 255, 255, 0.04);
    p.dim = rgba(0, 0, 0, 0.5);

    p.text = QColor(0xec, 0xea, 0xe4);
    p.secondaryText = QColor(0xb4, 0xb1, 0xa9);
    p.tertiaryText = QColor(0x7d, 0x7a, 0x74);
    p.accentText = QColor(0x74, 0xc6, 0x8f);
    p.titleText = QColor(0x8a, 0xd3, 0xa2);
    p.errorText = QColor(0xff, 0x7a, 0x6e);
    p.ratingText = QColor(0xff, 0xb3, 0x40);

    p.separator = rgba(255, 255, 255, 0.11);
    p.outline = rgba(255, 255, 255, 0.16);
    p.accent = QColor(0x2e, 0x7a, 0x48);
    p.accentDisabled = QColor(0x3a, 0x4d, 0x40);
    p.highlight = QColor::fromRgbF(0.204f, 0.780f, 0.349f, 0.16f);
    p.warningTint = QColor::fromRgbF(1.0f, 0.584f, 0.0f, 0.10f);
    p.mutedFill = rgba(255, 255, 255, 0.07);
    p.selection = QColor(0x2f, 0x5b, 0x8c);
    p.focusRing = QColor(0x6f, 0xa8, 0xff);
    // Shadows barely show on a dark page; they are deeper, and the outline carries the edge.
    p.shadowStrength = 2.5;

    p.tintStart = 0.30;
    p.tintMiddle = 0.14;
    p.veil = 0.55;
    p.headerTint = 0.16;
    return p;
}

} // namespace

Palette Palette::forScheme(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? dark() : light();
}

QColor Palette::sheetAccent(const QColor &accent) const
{
    float h = 0;
    float s = 0;
    float l = 0;
    // A grey accent has no hue and yields -1, which fromHslF() accepts back.
    accent.toHsl().getHslF(&h, &s, &l);
    s = std::min(s, 0.55f);
    // Dark only caps lightness, so 0.6 falls to 0.42 and a near-black accent stays as it is; light
    // also has a floor, so 0.2 rises to 0.32.
    l = scheme == ColorScheme::Dark ? std::min(l, 0.42f) : std::clamp(l, 0.32f, 0.9f);
    return QColor::fromHslF(h, s, l).toRgb();
}

QColor Palette::statusText(const QColor &fill) const
{
    if (scheme == ColorScheme::Light)
        return fill;
    float h = 0;
    float s = 0;
    float l = 0;
    fill.toHsl().getHslF(&h, &s, &l);
    // Lightness is fixed, not scaled, so every status is equally light on dark. statusRed, with
    // saturation 0.75 and lightness about 0.44, becomes 0.7 and 0.72.
    return QColor::fromHslF(h, std::min(s, 0.7f), 0.72f).toRgb();
}

QColor Palette::sheetBackground(const QColor &rawAccent, qreal position, bool header) const
{
    const QColor accent = sheetAccent(rawAccent);
    // The gradient runs accent@tintStart → accent@tintMiddle → sheet; position 1 is the plain sheet.
    const qreal t = std::clamp(position, 0.0, 1.0);
    // Two straight segments meeting at the middle. With the light values 0.26 and 0.11, position
    // 0.25 gives 0.185, 0.5 gives 0.11, 0.75 gives 0.055 and 1 gives 0.
    const qreal alpha
        = t <= 0.5 ? tintStart + (tintMiddle - tintStart) * (t / 0.5) : tintMiddle * (1 - (t - 0.5) / 0.5);
    QColor tint = accent;
    tint.setAlphaF(float(alpha));
    QColor veiled = sheet;
    veiled.setAlphaF(float(veil));
    // The inner call must come first: the veil lies over the tinted sheet and weakens the tint. At
    // the light start, 0.26 under a veil of 0.52 leaves about 0.125 of the accent.
    QColor seen = over(veiled, over(tint, sheet));
    if (header) {
        // Laid above the veil, so the header's tint keeps its full strength.
        QColor bar = accent;
        bar.setAlphaF(float(headerTint));
        seen = over(bar, seen);
    }
    return seen;
}

QColor over(const QColor &top, const QColor &bottom)
{
    // The bottom colour's alpha is ignored and the result is opaque, which lets calls be nested.
    // Black at 0.1 over white gives 0.9 in each channel.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Taking the larger luminance first makes the argument order irrelevant. White against black
    // gives 1.05 / 0.05 = 21, and the added 0.05 keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
