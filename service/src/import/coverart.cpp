/*
 * Draws a small cover picture in memory and packs it as PNG, and tells image formats apart by
 * their first bytes. renderCover derives its colours from the ISBN through fromHsl, paints
 * rectangles on a Canvas and ends with Canvas::png, which compresses the pixels with zlib and
 * frames them in chunks. Later fills cover earlier ones, so the ground comes first and the bars
 * last. sniffCoverMime stands apart and looks only at the bytes it is given.
 */
#include "import/coverart.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lendwise::service {

namespace {

struct Rgb
{
    quint8 r, g, b;
};

// Hue in degrees, saturation and lightness 0-255, as the covers were always tinted.
Rgb fromHsl(int hue, int saturation, int lightness)
{
    const double s = saturation / 255.0;
    const double l = lightness / 255.0;
    // `c` is the spread between the strongest and the weakest channel, and `m` lifts all three so
    // that the middle of that spread is the lightness. fromHsl(0, 110, 205) gives 227, 183, 183,
    // and (227 + 183) / 2 is 205.
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double h = (hue % 360) / 60.0;
    const double x = c * (1 - std::abs(std::fmod(h, 2) - 1));
    const double m = l - c / 2;
    std::array<double, 3> rgb{};
    switch (int(h)) {
    case 0:
        rgb = {c, x, 0};
        break;
    case 1:
        rgb = {x, c, 0};
        break;
    case 2:
        rgb = {0, c, x};
        break;
    case 3:
        rgb = {0, x, c};
        break;
    case 4:
        rgb = {x, 0, c};
        break;
    default:
        rgb = {c, 0, x};
        break;
    }
    const auto byte = [m](double v) { return quint8(std::clamp(std::lround((v + m) * 255), 0L, 255L)); };
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
}

class Canvas
{
public:
    Canvas(int width, int height, Rgb ground)
        : m_width(width)
        , m_height(height)
        , m_pixels(qsizetype(width) * height * 3, '\0')
    {
        fill(0, 0, width, height, ground);
    }

    void fill(int x, int y, int w, int h, Rgb colour)
    {
        // Clipped to the canvas on all four sides, so a rectangle may reach past an edge; an empty
        // one paints nothing.
        for (int row = std::max(0, y); row < std::min(m_height, y + h); ++row) {
            for (int col = std::max(0, x); col < std::min(m_width, x + w); ++col) {
                char *p = m_pixels.data() + (qsizetype(row) * m_width + col) * 3;
                p[0] = char(colour.r);
                p[1] = char(colour.g);
                p[2] = char(colour.b);
            }
        }
    }

    QByteArray png() const
    {
        // Each row starts with filter type 0 (none); zlib does the rest.
        QByteArray raw;
        raw.reserve((qsizetype(m_width) * 3 + 1) * m_height);
        for (int row = 0; row < m_height; ++row) {
            raw.append('\0');
            raw.append(m_pixels.constData() + qsizetype(row) * m_width * 3, qsizetype(m_width) * 3);
        }
        // compressBound gives the worst case, so the buffer has room for whatever comes out;
        // compress2 then puts the real length in `size`.
        uLongf size = compressBound(uLong(raw.size()));
        QByteArray deflated(qsizetype(size), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef *>(deflated.data()), &size,
                      reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), Z_BEST_COMPRESSION)
            != Z_OK)
            return {};
        deflated.truncate(qsizetype(size));

        // Bytes 10 to 12 stay 0: deflate, the standard filter set, no interlacing.
        QByteArray header(13, '\0');
        qToBigEndian(quint32(m_width), header.data());
        qToBigEndian(quint32(m_height), header.data() + 4);
        header[8] = 8; // bits per channel
        header[9] = 2; // truecolour RGB

        QByteArray out("\x89PNG\r\n\x1a\n", 8);
        chunk(out, "IHDR", header);
        chunk(out, "IDAT", deflated);
        chunk(out, "IEND", {});
        return out;
    }

private:
    static void chunk(QByteArray &out, const char type[4], const QByteArray &data)
    {
        char length[4];
        qToBigEndian(quint32(data.size()), length);
        out.append(length, 4);
        // The length counts the data alone, while the CRC covers type and data. An offset is kept,
        // not a pointer, because append may move the buffer.
        const qsizetype start = out.size();
        out.append(type, 4);
        out.append(data);
        const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(out.constData() + start),
                                uInt(out.size() - start));
        char crcBytes[4];
        qToBigEndian(quint32(crc), crcBytes);
        out.append(crcBytes, 4);
    }

    int m_width, m_height;
    QByteArray m_pixels;
};

} // namespace

QByteArray renderCover(const QString &isbn13, const QString &title, const QString &author)
{
    constexpr int width = 240;
    constexpr int height = 340;
    // The same ISBN always gets the same hue, so a re-import leaves covers unchanged.
    const int hue = int(qHash(isbn13, 0) % 360);
    Canvas canvas(width, height, fromHsl(hue, 110, 205));
    const Rgb band = fromHsl(hue, 120, 115);
    canvas.fill(0, 0, 18, height, band);
    canvas.fill(18, height - 70, width - 18, 70, band);

    // One bar per line the title would take (a long title two or three), and a light one
    // in the foot band for the author.
    const Rgb ink = fromHsl(hue, 90, 45);
    // Six characters to a line, rounded up: 6 give one bar, 7 two, 13 or more three. With 13 the
    // last bar is 60 + 91 % 80 = 71 wide, shorter than the full 150.
    const int lines = std::clamp(int((title.size() + 5) / 6), 1, 3);
    for (int i = 0; i < lines; ++i) {
        const int barWidth = i == lines - 1 && lines > 1 ? 60 + int(title.size() * 7 % 80) : 150;
        canvas.fill(34, 44 + i * 40, barWidth, 24, ink);
    }
    // The bar starts from 24, grows by 16 a character and stops at 150, which 8 characters reach.
    if (!author.isEmpty())
        canvas.fill(34, height - 44, std::min(150, 24 + int(author.size()) * 16), 14, fromHsl(hue, 40, 235));
    return canvas.png();
}

QByteArray sniffCoverMime(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return "image/png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    // RIFF also opens other formats, so the WEBP tag at offset 8, after the four-byte length, has
    // to match too.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "image/webp";
    return {};
}

} // namespace lendwise::service
