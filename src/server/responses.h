#pragma once

#include "records/records.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

// The server's answers, read from JSON with snake_case keys converted. Kept apart from the
// transport so that the readers can be fuzzed on their own.

struct SearchResult
{
    QString query;
    QList<Book> books;
    qint64 count = 0;
    std::optional<QString> source;
    std::optional<bool> cacheHit;
    std::optional<bool> stale;
};

struct AppVersionResponse
{
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(QString downloadUrl MEMBER downloadUrl CONSTANT)
    Q_PROPERTY(QString notes READ notesText CONSTANT)

public:
    QString version;
    QString downloadUrl;
    std::optional<QString> notes;

    QString notesText() const { return notes.value_or(QString()); }
    friend bool operator==(const AppVersionResponse &, const AppVersionResponse &) = default;
};

// Readers of the server's answers (snake_case keys converted). Throw JsonReadError.
QList<Library> readLibrariesResponse(const QByteArray &body);
QStringList readSuggestionsResponse(const QByteArray &body);
SearchResult readSearchResult(const QByteArray &body);
QList<Book> readRecommendationsResponse(const QByteArray &body);
AppVersionResponse readAppVersionResponse(const QByteArray &body);
std::pair<Book, LibraryResult> readBookPageResponse(const QByteArray &body);

Q_DECLARE_METATYPE(AppVersionResponse)
