#pragma once

#include <QByteArray>
#include <QString>

namespace lendwise::service {

// A stand-in cover for an edition that has no picture: its title and author on a
// ground whose colour follows from the ISBN, as PNG. Needs a QGuiApplication.
QByteArray renderCover(const QString &isbn13, const QString &title, const QString &author);

} // namespace lendwise::service
