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

// The readers above are the fast reader (records/fast_json.h) with these behind it.
// The QJsonDocument-based readers: the reference the fast reader is checked against, and
// what names the fault when the fast reader refuses an answer.
namespace reference {
QList<Library> readLibrariesResponse(const QByteArray &body);
QStringList readSuggestionsResponse(const QByteArray &body);
SearchResult readSearchResult(const QByteArray &body);
QList<Book> readRecommendationsResponse(const QByteArray &body);
AppVersionResponse readAppVersionResponse(const QByteArray &body);
std::pair<Book, LibraryResult> readBookPageResponse(const QByteArray &body);
} // namespace reference

// The fast reader alone: empty where it refuses an answer.
namespace fastjson {
std::optional<QList<Library>> tryReadLibrariesResponse(const QByteArray &body);
std::optional<QStringList> tryReadSuggestionsResponse(const QByteArray &body);
std::optional<SearchResult> tryReadSearchResult(const QByteArray &body);
std::optional<QList<Book>> tryReadRecommendationsResponse(const QByteArray &body);
std::optional<AppVersionResponse> tryReadAppVersionResponse(const QByteArray &body);
std::optional<std::pair<Book, LibraryResult>> tryReadBookPageResponse(const QByteArray &body);
} // namespace fastjson

Q_DECLARE_METATYPE(AppVersionResponse)
