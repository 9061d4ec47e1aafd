#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <optional>

// Cover bytes come from the network, so decoding is deliberately narrow: the format is read
// from the leading bytes (never guessed by trying every installed plugin), the declared size
// is checked before any pixel is decoded, and the decoder's allocations are capped.
namespace CoverDecoding {

// Largest cover we decode: about 8 megapixels, no side over 8192 pixels.
inline constexpr qint64 maxPixels = 8'000'000;
inline constexpr int maxSide = 8192;
// Enough for maxPixels at 64 bits per pixel (16-bit PNGs); Qt's default of 128 MB is not.
inline constexpr int allocationLimitMiB = 64;

// "jpeg", "png", "webp" or "avif" (the last two only with an installed plugin), else empty.
QByteArray detectFormat(const QByteArray &bytes);

} // namespace CoverDecoding

// The one decoder of cover bytes, used by the repository, the cover views and the accent
// colour. Safe on any thread. With a valid `box` (device pixels) the image is decoded scaled,
// smoothly and with its aspect kept, to fit the box (`Qt::KeepAspectRatio`) or to cover it
// (`Qt::KeepAspectRatioByExpanding`); it is never enlarged.
std::optional<QImage> decodeCoverImage(const QByteArray &bytes, QSize box = {},
                                       Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The size a cover of `declared` pixels is decoded at for `box`: scaled down, aspect kept,
// rounded to whole pixels; `declared` itself when it is already small enough or `box` is empty.
QSize coverDecodeSize(QSize declared, QSize box, Qt::AspectRatioMode mode);

// A soft average colour of the cover: 10×14 samples weighted towards colourful pixels, then
// lightened 18 % towards white. Nothing when the bytes are not a decodable image.
std::optional<QColor> averageCoverColor(const QByteArray &bytes);
std::optional<QColor> averageCoverColor(const QImage &image);
