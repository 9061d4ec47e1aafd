#pragma once

#include "records/records.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRandomGenerator>

#include <optional>

// Cover images made in memory for the tests.
namespace CoverFixtures {

inline QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray uniformPng(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encode(image, "PNG");
}

// A JPEG with some noise in it, so that it is not a few hundred bytes.
inline QByteArray noisyJpeg(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(random.bounded(256)), 90, 120));
    return encode(image, "JPEG", 80);
}

// Decoders stop at the image's end marker, so trailing bytes pad an image to any length.
inline QByteArray paddedTo(QByteArray bytes, qsizetype size)
{
    Q_ASSERT(bytes.size() <= size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// About 30 KB of PNG that declares 5600×5600 pixels.
inline QByteArray pngBomb()
{
    QImage image(5600, 5600, QImage::Format_Grayscale8);
    image.fill(0);
    return encode(image, "PNG");
}

inline Book book(const QString &id, const QString &isbn, std::optional<QString> coverUrl, const QString &title = {})
{
    Book b;
    b.bookId = id;
    b.isbn = isbn;
    b.coverUrl = std::move(coverUrl);
    b.title = title.isEmpty() ? id : title;
    return b;
}

} // namespace CoverFixtures
