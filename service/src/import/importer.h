#pragma once

#include <QString>
#include <QStringList>

namespace lendwise::service {

class Store;
class TextNormaliser;

struct ImportOptions
{
    bool skipInvalid = false;
    bool generateCovers = true;
};

struct ImportReport
{
    QStringList problems; // one line per rejected record: where it is and why
    int libraries = 0, editions = 0, copies = 0, releases = 0, covers = 0;
    bool loaded = false; // false when nothing was written
    QString fatal; // the file could not be read at all
};

// Loads a JSON catalogue ({"libraries": […], "editions": […], "copies": […],
// "releases": […]}) as upserts keyed by library code, ISBN, library and barcode, and
// release version, so importing the same file twice leaves the same database. The
// whole file is written in one transaction.
ImportReport importCatalogue(Store &store, const TextNormaliser &normaliser, const QString &path,
                             const ImportOptions &options);

} // namespace lendwise::service
