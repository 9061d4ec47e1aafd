/*
 * Extracts the certificate blocks of a PEM file and publishes them in a file that every user can
 * read. The blocks are read before the target's folder is touched, and an up-to-date target ends
 * the work before anything is written. The first step that fails sets the reason and returns
 * false.
 */
#include "http/publiccertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// In octal these are 0644 for the file and, with the execute bits that let users enter a folder,
// 0755 below.
constexpr QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kFolder = kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// Only what lies between certificate markers, so that a combined file never leaks its key.
QByteArray certificateBlocks(const QByteArray &pem)
{
    static constexpr QByteArrayView begin = "-----BEGIN CERTIFICATE-----";
    static constexpr QByteArrayView end = "-----END CERTIFICATE-----";
    QByteArray blocks;
    qsizetype from = 0;
    while ((from = pem.indexOf(begin, from)) >= 0) {
        const qsizetype to = pem.indexOf(end, from);
        // A block cut off before its end marker is dropped, along with whatever follows it.
        if (to < 0)
            break;
        blocks += pem.mid(from, to + end.size() - from) + '\n';
        from = to + end.size();
    }
    return blocks;
}

} // namespace

bool publishCertificate(const QString &certificate, const QString &target, QString *error)
{
    QFile in(certificate);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the certificate "_s + certificate;
        return false;
    }
    const QByteArray blocks = certificateBlocks(in.readAll());
    if (blocks.isEmpty()) {
        *error = certificate + u" holds no PEM certificate to publish"_s;
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kFolder)) {
        *error = u"cannot create "_s + folder + u" readable by all"_s;
        return false;
    }
    QFile current(target);
    // Permissions count as well as content: the same bytes in a file that others cannot read are
    // written again.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == blocks
        && current.permissions().testFlags(QFile::ReadOther))
        return true;
    current.close();
    // Written whole and renamed into place: a reader never sees half a certificate.
    QSaveFile out(target);
    // Permissions are set before commit renames the file, so the new target is readable from the
    // moment it appears. If a step fails, the previous target stays in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(blocks) != blocks.size() || !out.setPermissions(kReadable)
        || !out.commit()) {
        *error = u"cannot write "_s + target;
        return false;
    }
    return true;
}

} // namespace lendwise::service
