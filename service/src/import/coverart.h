#pragma once

#include <QByteArray>
#include <QString>

namespace lendwise::service {

// A stand-in cover for an edition that has no picture, as PNG: a ground whose colour follows
// from the ISBN, a spine, a foot band and bars where a title would stand. It is drawn without
// fonts or a windowing library, so the server needs neither; the application prints the
// title beside every cover.
QByteArray renderCover(const QString &isbn13, const QString &title, const QString &author);

// Which of the cover formats we serve these bytes are, by their signature: "image/png",
// "image/jpeg", "image/webp", or empty for anything else.
QByteArray sniffCoverMime(const QByteArray &bytes);

} // namespace lendwise::service
