#pragma once

#include "platform/timing.h"
#include "records/records.h"
#include "server/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PendingCover;

// The one cover repository of the process: covers in memory for the process's life and on
// disk across runs, one download per cover at a time, stale covers refreshed in the
// background, old files purged. Callers on the GUI thread only await; disk and decoding work
// happens off it.
//
// Its state is touched only on the thread it lives in, between awaits, so callers are served
// one at a time without locks; file reads, decode checks and writes run on its own workers.
class CoverImageRepository : public QObject
{
    Q_OBJECT
public:
    CoverImageRepository(const HttpClient *http, QUrl serverBaseUrl, const Timing &timing = {},
                         QString cacheDirectory = defaultCacheDirectory(), QObject *parent = nullptr);
    ~CoverImageRepository() override;

    // A file older than this is stale: still served, and refreshed in the background.
    static constexpr qint64 refreshIntervalSeconds = 604'800;
    // A file older than this is deleted by removeExpiredFiles().
    static constexpr qint64 retentionIntervalSeconds = 7'776'000;

    // The user caches directory / "Lendwise" / "RecommendationCovers" (honours XDG_CACHE_HOME).
    static QString defaultCacheDirectory();
    const QString &cacheDirectory() const;

    // The book's cover bytes, or nothing. Never fails.
    QCoro::Task<std::optional<QByteArray>> data(Book book);
    // Deletes cached files older than the retention interval.
    QCoro::Task<> removeExpiredFiles();

    static QString cacheKey(const Book &book);
    static QString stableHash(const QString &text);

    // The cover URL when it may be fetched: https on the configured server's host.
    std::optional<QUrl> approvedURL(const std::optional<QString> &text) const;
    QString filePath(const QString &key) const;
    // Whether a download of this key is running right now.
    bool isFetching(const QString &key) const { return m_inFlight.contains(key); }

    // Ages are measured against this clock; tests pin it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    QDateTime now() const;
    QCoro::Task<std::optional<QByteArray>> download(Book book, QString key, QString file, bool force);
    void scheduleRefresh(const Book &book, const QString &key, const QString &file);
    QCoro::Task<> refreshIfStale(Book book, QString key, QString file);
    static QCoro::Task<> refresh(QPointer<CoverImageRepository> self, Book book, QString key, QString file);
    static QCoro::Task<> runFetch(QPointer<CoverImageRepository> self, QUrl url, QString key, QString file,
                                  std::shared_ptr<PendingCover> pending);

    const HttpClient *m_http;
    QUrl m_serverBaseUrl;
    Timing m_timing;
    QString m_cacheDirectory;
    std::function<QDateTime()> m_clock;
    QHash<QString, QByteArray> m_memory;
    QHash<QString, std::shared_ptr<PendingCover>> m_inFlight;
    QThreadPool m_workers;
};
