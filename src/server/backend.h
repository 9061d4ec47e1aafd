#pragma once

#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/http_client.h"
#include "server/responses.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

// An HTTP failure status from the server.
class BackendError : public LendwiseError
{
public:
    enum class Kind { Http, Server };

    static BackendError http(int status, QString body);
    static BackendError server(QString message);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString &body() const { return m_body; } // Http only
    const QString &message() const { return m_message; } // Server only

private:
    BackendError(Kind kind, int status, QString body, QString message, QString description);

    Kind m_kind;
    int m_status;
    QString m_body;
    QString m_message;
};

class AnswerStore;

// An answer the server gave earlier, kept for when it cannot be reached, and when it gave it.
template <typename T>
struct Kept
{
    T value;
    QDateTime savedAt; // UTC
};

struct BookPage
{
    Book book; // the opened book merged with the server's record
    LibraryResult result; // the chosen library's answer
};

// The client of the backend server: its base URL and one asynchronous operation per endpoint.
// Immutable; copies share the process-wide HTTP client. Every operation throws BackendError,
// TransportError, JsonReadError or CancelledError, and aborts its request when `cancel` fires.
class Backend
{
public:
    Backend(QUrl baseUrl, const HttpClient *http, const Timing &timing = {});

    const QUrl &baseURL() const { return m_baseUrl; }
    const HttpClient *http() const { return m_http; }

    // A copy that keeps every answer of a search, a book page, the library list and the
    // recommendations in `answers` (null: none), for the kept*() below.
    Backend keeping(AnswerStore *answers) const;
    AnswerStore *answers() const { return m_answers; }
    // Whether a failure means the server could not be reached (no connection, a time-out, a
    // gateway that cannot reach it), so that a kept answer may stand in; a refused
    // certificate, a bad answer or a server's own error never qualify.
    static bool isUnreachable(const LendwiseError &error);

    // The last answers kept for these requests, read as the live ones are; empty without a
    // store, without an answer, or when the kept one no longer reads.
    std::optional<Kept<SearchResult>> keptSearch(const QString &title) const;
    std::optional<Kept<BookPage>> keptBookPage(const Book &book, const QString &code) const;
    std::optional<Kept<QList<Library>>> keptLibraries() const;
    std::optional<Kept<QList<Book>>> keptRecommendations(qint64 limit, qint64 offset) const;

    // The base URL with one slash before `path` and the query items in the given order.
    QUrl endpoint(QStringView path, const QList<std::pair<QString, QString>> &query = {}) const;

    QCoro::Task<QList<Library>> libraries(CancelToken cancel = {}) const;
    QCoro::Task<QStringList> suggestions(QString text, CancelToken cancel = {}) const;
    QCoro::Task<SearchResult> searchBooks(QString title, CancelToken cancel = {}) const;
    QCoro::Task<QList<Book>> recommendations(qint64 limit, qint64 offset, CancelToken cancel = {}) const;
    QCoro::Task<AppVersionResponse> appVersion(CancelToken cancel = {}) const;
    // `priority` orders this request among those waiting for a connection to the server.
    QCoro::Task<BookPage> loadBookPage(Book book, QString code, CancelToken cancel = {},
                                       QNetworkRequest::Priority priority = QNetworkRequest::NormalPriority) const;

    // The opened book corrected by what the server knows; identity and ISBN stay local.
    static Book merge(const Book &local, const Book &server);

    // The JSON POST: body and header fields on a status of 399 or below.
    QCoro::Task<HttpResponse> postWithHeaders(QString path, QJsonObject json, CancelToken cancel = {},
                                              QNetworkRequest::Priority priority
                                              = QNetworkRequest::NormalPriority) const;

private:
    QCoro::Task<HttpResponse> getExchange(QString path, QList<std::pair<QString, QString>> query,
                                          std::chrono::milliseconds timeout, CancelToken cancel) const;

    QString answerKey(QStringView endpoint, const QStringList &arguments) const;
    void keep(const QString &key, const QByteArray &body) const;
    template <typename T, typename Read>
    std::optional<Kept<T>> kept(const QString &key, Read read) const;

    QUrl m_baseUrl;
    const HttpClient *m_http;
    AnswerStore *m_answers = nullptr;
    Timing m_timing;
};
