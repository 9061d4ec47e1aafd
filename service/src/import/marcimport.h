#pragma once

#include "import/importer.h"
#include "import/marcreader.h"
#include "providers/holdingsmapping.h"

#include <QJsonObject>

#include <optional>

namespace lendwise::service {

class Store;

struct MarcImportOptions
{
    QString charset; // of ISO2709 records whose leader does not say (MARC-8 when empty)
    QString library; // the library whose copies the item fields are; empty: editions only
    std::optional<HoldingsMapping> mapping; // item fields; default 952 for MARC21, 905 for UNIMARC
};

// One catalogue document ({"editions": […], "copies": […]}) from MARC records, the
// record each element came from, and the records that make no edition.
struct MarcCatalogue
{
    QJsonObject document;
    RecordLabels labels;
    QStringList problems;
};

MarcCatalogue catalogueFromMarc(const MarcReadResult &read, const MarcImportOptions &options);

// Loads an ISO2709 or MARCXML file: each bibliographic record becomes an edition, its
// item fields the copies of `options.library` when that library answers from imported
// copies. The same checks and reports as the JSON import.
ImportReport importMarc(Store &store, const TextNormaliser &normaliser, const QString &path,
                        const ImportOptions &options, const MarcImportOptions &marc);

} // namespace lendwise::service
