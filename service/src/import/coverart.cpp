/*
 * Paints a title and an author onto a small fixed-size image and returns it encoded as PNG. The
 * colours share one hue derived from the ISBN, and the text is placed to stay clear of the bands.
 */
#include "import/coverart.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace lendwise::service {

QByteArray renderCover(const QString &isbn13, const QString &title, const QString &author)
{
    constexpr int width = 240;
    constexpr int height = 340;
    QImage image(width, height, QImage::Format_RGB32);

    // The same ISBN always gets the same hue, so a re-import leaves covers unchanged.
    const int hue = int(qHash(isbn13, 0) % 360);
    // Only saturation and lightness vary: 205 for the pale ground, 115 for the bands and 45 for
    // the dark title.
    const QColor ground = QColor::fromHsl(hue, 110, 205);
    const QColor band = QColor::fromHsl(hue, 120, 115);
    image.fill(ground);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(0, 0, 18, height, band);
    p.fillRect(18, height - 70, width - 18, 70, band);

    QFont titleFont;
    titleFont.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    // A title of 8 UTF-16 units is still drawn at 32 pixels, one of 9 at 24.
    titleFont.setPixelSize(title.size() > 8 ? 24 : 32);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(QColor::fromHsl(hue, 90, 45));
    // The box runs from 40 to 250, ending 20 pixels above the lower band, which starts at 270.
    p.drawText(QRect(34, 40, width - 56, height - 130), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);

    QFont authorFont;
    authorFont.setFamilies({QStringLiteral("Noto Sans CJK SC")});
    authorFont.setPixelSize(16);
    p.setFont(authorFont);
    p.setPen(Qt::white);
    p.drawText(QRect(34, height - 62, width - 50, 54), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, author);
    // Ends painting before the image is read for saving.
    p.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace lendwise::service
