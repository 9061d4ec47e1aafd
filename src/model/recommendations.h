#pragma once

#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

class CoverImageRepository;

// The home page's suggested books: a page of five from the server's pool, the next page on
// request and on a timer, and the pool's covers fetched ahead while the reader is away.
class Recommendations : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList recommendedBooks READ recommendedBookValues NOTIFY recommendedBooksChanged)
    // The books on show are the server's kept answer from that moment; invalid when current.
    Q_PROPERTY(QDateTime keptAt READ keptAtValue NOTIFY keptAtChanged)
    Q_PROPERTY(bool loadingRecommendations READ loadingRecommendations NOTIFY loadingRecommendationsChanged)

public:
    static constexpr int batchSize = 5;
    static constexpr int poolSize = 100;

    Recommendations(Backend backend, CoverImageRepository *covers, Timing timing, QObject *parent = nullptr);

    // Queues the first page, the cover warm-up and the refresh timer; none runs before the
    // caller returns to the event loop.
    void start();

    const QList<Book> &recommendedBooks() const { return m_books; }
    const std::optional<QDateTime> &keptAt() const { return m_keptAt; }
    QDateTime keptAtValue() const { return m_keptAt.value_or(QDateTime()); }
    bool loadingRecommendations() const { return m_loading; }
    QVariantList recommendedBookValues() const { return toVariantList(m_books); }

    // The page at the current offset, or the next one; dropped while a page is loading.
    Q_INVOKABLE void loadRecommendations(bool nextPage);

Q_SIGNALS:
    void recommendedBooksChanged();
    void keptAtChanged();
    void loadingRecommendationsChanged();

private:
    void setBooks(const QList<Book> &books);
    void setKeptAt(const std::optional<QDateTime> &moment);
    void setLoading(bool loading);
    void startAutoRefresh();
    void warmCoverCache();

    QCoro::Task<> runPage();
    static QCoro::Task<> prefetchCovers(CoverImageRepository *covers, QList<Book> books);
    static QCoro::Task<> autoRefreshLoop(QPointer<Recommendations> self, Timing::ms period, CancelToken token);
    static QCoro::Task<> coverWarmupLoop(QPointer<Recommendations> self, Backend backend,
                                         CoverImageRepository *covers, Timing timing, CancelToken token);

    Backend m_backend;
    CoverImageRepository *m_covers;
    Timing m_timing;
    QList<Book> m_books;
    std::optional<QDateTime> m_keptAt;
    bool m_loading = false;
    int m_offset = 0;
    std::optional<TaskHandle> m_refreshTask;
    std::optional<TaskHandle> m_coverWarmupTask;
};
