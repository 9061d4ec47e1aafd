#pragma once

#include <QString>

namespace lendwise::service {

// Copies the certificate blocks of the PEM file `certificate` (never a key that may sit in the
// same file) to `target`, readable by everyone, so that a desktop application on this machine
// can trust the server it starts against. The folder is made readable too; an unchanged file
// is left as it is. Returns false with a reason when nothing could be published.
bool publishCertificate(const QString &certificate, const QString &target, QString *error);

} // namespace lendwise::service
