#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace lendwise::service {

class ImportRows;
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
ImportReport importCatalogue(ImportRows &store, const TextNormaliser &normaliser, const QString &path,
                             const ImportOptions &options);
// Where each element of a section came from ("line 12", "record 3 (001 lw0003)"), so
// that a problem names the place in the file it was read from.
using RecordLabels = QHash<QString, QStringList>;

// The whole file at `path`, or nothing with the report's fatal line saying why.
std::optional<QByteArray> readImportFile(const QString &path, ImportReport &report);

// The same for a catalogue document made in memory (from MARC records); `path` is
// where relative cover paths start.
ImportReport importCatalogueDocument(ImportRows &store, const TextNormaliser &normaliser, const QJsonObject &root,
                                     const RecordLabels &labels, const QString &path, const ImportOptions &options);

} // namespace lendwise::service
