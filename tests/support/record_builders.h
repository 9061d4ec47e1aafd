#pragma once

// Records as the server reports them, each in one line.

#include "records/records.h"

#include <optional>

namespace RecordBuilders {

inline LibraryResult libraryResult(const QString &code, const QString &name, const QString &status,
                                   std::optional<bool> available = std::nullopt, qint64 total = 0,
                                   qint64 availableCopies = 0)
{
    LibraryResult r;
    r.code = code;
    r.name = name;
    r.status = status;
    r.available = available;
    r.copiesTotal = total;
    r.copiesAvailable = availableCopies;
    return r;
}

// Running until all `total` libraries have answered, done after.
inline JobStatus job(const QString &id, qint64 total, const QList<LibraryResult> &results)
{
    JobStatus j;
    j.id = id;
    j.total = total;
    j.done = results.size();
    j.status = j.done < total ? QStringLiteral("running") : QStringLiteral("done");
    j.results = results;
    return j;
}

// A book as a search found it in the catalogue, to open.
inline Book openedBook(const QString &isbn, const QString &title)
{
    Book b;
    b.bookId = QStringLiteral("local:") + isbn;
    b.title = title;
    b.isbn = isbn;
    return b;
}

} // namespace RecordBuilders
