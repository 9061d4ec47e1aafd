#pragma once

#include "providers/holdingstatus.h"
#include "providers/marcrecord.h"

#include <QList>
#include <QString>

#include <optional>

namespace lendwise::service {

// Where a library system puts its copies in the records it sends.
enum class HoldingsMapping {
    Koha952, // Koha items: 952 $a/$b branch, $c location, $o call number, $q due, $7 not for loan, $1 lost, $0
             // withdrawn
    Marc852, // MARC21 location: 852 $b/$c location, $h/$i call number, no circulation data
    Cnmarc905, // CNMARC local holdings: 905 $a library, $c location, $d/$e call number, $f number of copies
    Opac, // the Z39.50 OPAC record (or OPACXML over SRU): holdings with circulation
};

std::optional<HoldingsMapping> holdingsMappingFromName(const QString &name);
QString holdingsMappingName(HoldingsMapping mapping);

// One copy as a remote library system describes it.
struct RemoteCopy
{
    HoldingState state = HoldingState::Unknown;
    QString statusText; // the library's own wording, else the table's label
    QString callno, location, dueDate, barcode, branch;
};

// The copies in a MARC record's item fields. `branch`, when not empty, keeps only the
// copies of that branch (a shared system serving several libraries).
QList<RemoteCopy> copiesFromMarc(const MarcRecord &record, HoldingsMapping mapping, const QString &branch = {});
// The copies of an OPACXML document (<opacRecord><holdings>…).
QList<RemoteCopy> copiesFromOpacXml(const QByteArray &xml, const QString &branch = {});

} // namespace lendwise::service
