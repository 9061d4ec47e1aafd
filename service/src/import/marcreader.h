#pragma once

#include "providers/marcrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace lendwise::service {

enum class MarcFileFormat { NotMarc, Iso2709, MarcXml };

// What a file holds, from its first bytes: ISO2709 starts with a five-digit record
// length, MARCXML with an XML <record> or <collection>.
MarcFileFormat sniffMarc(const QByteArray &head);

struct MarcReadResult
{
    QList<MarcRecord> records;
    QList<int> positions; // record number in the file (1-based), per record
    QStringList problems; // records that could not be read, with their number
    QString fatal; // the file as a whole could not be read
};

// Reads every record of an ISO2709 or MARCXML file into UTF-8. ISO2709 records whose
// leader (position 9) says nothing are converted from `charset` (MARC-8 when empty),
// through YAZ's converters (gb18030, utf-8, marc8, iso-8859-1, …).
MarcReadResult readMarcFile(const QByteArray &bytes, MarcFileFormat format, const QString &charset);

} // namespace lendwise::service
