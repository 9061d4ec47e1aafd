#pragma once

#include "providers/holdingsprovider.h"

#include <QString>

#include <optional>

// What a library system sends is checked here, once, whatever the protocol: the size of a
// record before it is decoded, every text, every due date, and how many copies one book
// page lists. Every provider passes its answers through cleanAnswer().
namespace lendwise::service::remote {

// A record longer than this is refused as unreadable before it is decoded.
constexpr qsizetype kMaxRecordBytes = 4 * 1024 * 1024;
// Copies listed on one book page; the rest are counted, not listed.
constexpr qsizetype kMaxCopiesPerPage = 500;
// Lengths of what the reader sees, in characters.
constexpr qsizetype kMaxTitle = 500;
constexpr qsizetype kMaxName = 200; // authors, publishers
constexpr qsizetype kMaxCallno = 100;
constexpr qsizetype kMaxShort = 200; // locations, status wordings, barcodes, branches, ISBNs

bool recordTooLarge(qsizetype bytes);

// Trimmed, control characters removed (line breaks and tabs read as spaces, runs of white
// space as one), then cut to `maxLength` characters without splitting a surrogate pair.
QString cleanText(const QString &text, qsizetype maxLength);

// A real calendar date written YYYY-MM-DD, or nothing. Also read: YYYYMMDD, and a date
// followed by a time ("2027-01-20 23:59:00", "2027-01-20T23:59:00Z"), whose time is dropped.
std::optional<QString> dueDate(const QString &text);

void cleanCopy(RemoteCopy &copy);
void cleanBibliographic(MarcBibliographic &facts);

// Keeps the first kMaxCopiesPerPage held copies of `answer` (and copies no longer held
// only while there is room); the held copies beyond are counted in moreHeld and
// moreAvailable.
void capCopies(HoldingsAnswer &answer);

// All of the above, for a whole answer.
void cleanAnswer(HoldingsAnswer &answer);

// The note of a page whose copies are not all listed: "仅列出 500 册，另有 N 册未列出".
QString omittedNote(qint64 omitted);

} // namespace lendwise::service::remote
