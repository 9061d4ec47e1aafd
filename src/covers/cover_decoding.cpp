/*
 * Turns cover bytes into a QImage or a single average colour. The leading bytes pick the one
 * format the reader may use, the size it declares is checked against the limits, and only then are
 * pixels decoded, scaled down if a box is given. The colour path decodes at full size and samples
 * the result on a fixed grid. Failures come back as an empty result.
 */
#include "covers/cover_decoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

bool formatAvailable(const QByteArray &format)
{
    // Queried once, then reused; a function-local static is initialised thread-safely, which
    // matters because decoding runs on worker threads.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(format);
}

// ISO-BMFF: a leading "ftyp" box whose major or a compatible brand is an AVIF brand.
bool isAvif(const QByteArray &bytes)
{
    if (bytes.size() < 16 || bytes.mid(4, 4) != "ftyp")
        return false;
    // Big-endian length. Without the quint8 step, a byte above 0x7F would be sign-extended where
    // char is signed and spoil the higher bits.
    const quint32 boxSize = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
        | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    const qsizetype end = std::min<qsizetype>(bytes.size(), qsizetype(boxSize));
    // Brands are four bytes each: a 24-byte box is read at 8, 16 and 20. A declared length below
    // 12 leaves nothing to read, so the answer is no.
    for (qsizetype at = 8; at + 4 <= end; at += 4) {
        if (at == 12)
            continue; // minor version
        const QByteArray brand = bytes.mid(at, 4);
        if (brand == "avif" || brand == "avis")
            return true;
    }
    return false;
}

} // namespace

QByteArray CoverDecoding::detectFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("png");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        const QByteArray webp = QByteArrayLiteral("webp");
        return formatAvailable(webp) ? webp : QByteArray();
    }
    if (isAvif(bytes)) {
        const QByteArray avif = QByteArrayLiteral("avif");
        return formatAvailable(avif) ? avif : QByteArray();
    }
    return {};
}

QSize coverDecodeSize(QSize declared, QSize box, Qt::AspectRatioMode mode)
{
    if (declared.isEmpty() || box.isEmpty())
        return declared;
    // 600×900 for a 100×100 box becomes 67×100 to fit it, or 100×150 to cover it.
    const QSizeF scaled = QSizeF(declared).scaled(QSizeF(box), mode);
    if (scaled.width() >= declared.width() || scaled.height() >= declared.height())
        return declared;
    // Rounding up keeps a covering size from falling short of the box and a thin side from
    // vanishing: 8000×1 in 100×100 gives 100×1.
    return QSize(std::max(1, int(std::ceil(scaled.width()))), std::max(1, int(std::ceil(scaled.height()))));
}

std::optional<QImage> decodeCoverImage(const QByteArray &bytes, QSize box, Qt::AspectRatioMode mode)
{
    const QByteArray format = CoverDecoding::detectFormat(bytes);
    if (format.isEmpty())
        return std::nullopt;

    QByteArray data = bytes; // QBuffer wants a non-const array; this only shares it
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(CoverDecoding::allocationLimitMiB);
    reader.setAutoTransform(true);

    const QSize declared = reader.size();
    // An unknown size is refused too, as the limits could not be checked. 4000×2000 is exactly
    // maxPixels and passes.
    if (!declared.isValid() || declared.isEmpty() || declared.width() > CoverDecoding::maxSide
        || declared.height() > CoverDecoding::maxSide
        || qint64(declared.width()) * declared.height() > CoverDecoding::maxPixels)
        return std::nullopt;

    if (box.isValid() && !box.isEmpty()) {
        // The scaled size applies before the EXIF rotation; the box is for the upright image.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // Stored 900×600 with a quarter turn is 600×900 upright; a 100×100 box gives 67×100,
        // handed to the reader as 100×67.
        QSize upright = turned ? declared.transposed() : declared;
        QSize target = coverDecodeSize(upright, box, mode);
        if (target != upright)
            reader.setScaledSize(turned ? target.transposed() : target);
    }

    // Handlers without their own scaled decoding leave it to QImageReader, which scales smoothly.
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QColor> averageCoverColor(const QByteArray &bytes)
{
    const std::optional<QImage> image = decodeCoverImage(bytes);
    if (!image)
        return std::nullopt;
    return averageCoverColor(*image);
}

std::optional<QColor> averageCoverColor(const QImage &decoded)
{
    const qint64 width = decoded.width();
    const qint64 height = decoded.height();
    if (decoded.isNull() || width <= 0 || height <= 0)
        return std::nullopt;

    // Samples are taken in sRGB, our device colour space.
    QImage image = decoded;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);

    constexpr int columns = 10;
    constexpr int rows = 14;
    double sum = 0, red = 0, green = 0, blue = 0;
    for (int j = 0; j < columns; ++j) {
        // Centre of the grid cell: a width of 200 is sampled at 10, 30 and so on up to 190. Images
        // smaller than the grid repeat pixels.
        const qint64 x = std::min((j * width + width / 2) / columns, width - 1);
        for (int i = 0; i < rows; ++i) {
            const qint64 y = std::min((i * height + height / 2) / rows, height - 1);
            const QColor pixel = image.pixelColor(int(x), int(y));
            if (!pixel.isValid())
                continue;
            const double r = pixel.redF();
            const double g = pixel.greenF();
            const double b = pixel.blueF();
            // The spread between channels measures colourfulness: pure red weighs 1.35, a grey
            // 0.35. The constant keeps a wholly grey cover from summing to zero.
            const double weight = std::max({r, g, b}) - std::min({r, g, b}) + 0.35;
            sum += weight;
            red += weight * r;
            green += weight * g;
            blue += weight * b;
        }
    }
    // Fails only if no sample was valid; guards the divisions below.
    if (!(sum > 0))
        return std::nullopt;

    constexpr double white = 0.18;
    // 0 becomes 0.18, 0.5 becomes 0.59 and 1 stays 1.
    const auto blend = [](double component) { return component * (1 - white) + white; };
    return QColor::fromRgbF(float(blend(red / sum)), float(blend(green / sum)), float(blend(blue / sum)), 1.0f);
}
