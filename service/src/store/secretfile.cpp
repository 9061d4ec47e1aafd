/*
 * Judges a file by its permission bits alone, following symbolic links to the file they name, and
 * words the refusal.
 */
#include "store/secretfile.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace lendwise::service {

std::optional<QString> exposedSecretFile(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const unsigned mode = info.st_mode & 07777;
    // Mode 0640 leaves 0040 and is refused; 0600 leaves 0 and passes.
    if ((mode & 0077) == 0)
        return std::nullopt;
    return u"the credentials file "_s + path + u" has mode "_s + QString::number(mode, 8).rightJustified(4, u'0')
        + u", which lets others read it; make it readable by the server's account alone (chmod 600 "_s + path
        + u')';
}

} // namespace lendwise::service
