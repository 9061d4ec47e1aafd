/*
 * Keeps a page of suggested books on show, moves it on by a timer and fetches covers ahead of
 * need. A request passes through loadRecommendations, which may advance m_offset and raises the
 * loading flag, to runPage, which asks the backend, turns to a kept answer when the server cannot
 * be reached, and publishes through the setters. The setters signal on a real change, so an
 * identical page leaves the views alone. The refresh and warm-up loops are static coroutines that
 * watch the object through a QPointer and stop through a cancel token; the warm-up reads the pool
 * by itself and never moves m_offset.
 */
#include "model/recommendations.h"

#include "covers/cover_image_repository.h"

#include <algorithm>

Recommendations::Recommendations(Backend backend, CoverImageRepository *covers, Timing timing, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_covers(covers)
    , m_timing(timing)
{
}

void Recommendations::start()
{
    loadRecommendations(false);
    warmCoverCache();
    startAutoRefresh();
}

void Recommendations::setKeptAt(const std::optional<QDateTime> &moment)
{
    if (m_keptAt == moment)
        return;
    m_keptAt = moment;
    Q_EMIT keptAtChanged();
}

void Recommendations::setBooks(const QList<Book> &books)
{
    if (m_books == books)
        return;
    m_books = books;
    Q_EMIT recommendedBooksChanged();
}

void Recommendations::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingRecommendationsChanged();
}

void Recommendations::loadRecommendations(bool nextPage)
{
    // The running request is the only guard against overlapping pages: a second one is dropped.
    if (m_loading)
        return;
    // The offset wraps at the pool's end: from 90 it goes to 95, and from 95 to (95 + 5) % 100 =
    // 0.
    if (nextPage)
        m_offset = (m_offset + batchSize) % poolSize;
    setLoading(true);
    runPage();
}

QCoro::Task<> Recommendations::runPage()
{
    // The object may be destroyed during any wait below, so members are copied before the first
    // one and self is tested after each.
    QPointer<Recommendations> self(this);
    const Backend backend = m_backend;
    CoverImageRepository *covers = m_covers;
    // Queued, so that the constructor's first page is not asked for before it returns.
    co_await yieldToEventLoop();
    if (!self)
        co_return;

    // Kept apart from m_offset so that the fallback below looks up the same page that was asked
    // for.
    const qint64 offset = m_offset;
    QList<Book> books;
    bool ok = true;
    bool unreachable = false;
    try {
        books = co_await backend.recommendations(batchSize, offset);
    } catch (const LendwiseError &error) {
        ok = false;
        unreachable = Backend::isUnreachable(error);
    }
    if (!self)
        co_return;

    if (ok && books.isEmpty() && m_offset > 0) {
        // The pool has shrunk below the offset: start over from the first page.
        m_offset = 0;
        const qint64 first = 0;
        try {
            books = co_await backend.recommendations(batchSize, first);
        } catch (const LendwiseError &) {
            // unreachable stays false here, so a failure of this second request does not bring up
            // a kept page.
            ok = false;
        }
        if (!self)
            co_return;
    }
    // The server cannot be reached: its last page of suggestions, marked with its age.
    std::optional<QDateTime> keptAt;
    if (!ok && unreachable) {
        if (auto kept = backend.keptRecommendations(batchSize, offset)) {
            books = std::move(kept->value);
            keptAt = kept->savedAt;
            ok = true;
        }
    }
    // The books on show and their age stay as they were. The offset is not moved back: if the step
    // from 5 to 10 failed, the next timed page is 15.
    if (!ok) {
        setLoading(false);
        co_return;
    }

    // An answer straight from the server carries no moment, which clears the mark an earlier kept
    // page left.
    setKeptAt(keptAt);
    setBooks(books);
    // Not awaited, so the loading flag drops without waiting for the covers.
    if (covers)
        prefetchCovers(covers, books);
    setLoading(false);
}

QCoro::Task<> Recommendations::prefetchCovers(CoverImageRepository *covers, QList<Book> books)
{
    // The task runs on without the object that started it, so it owns its book list and watches
    // the repository itself.
    QPointer<CoverImageRepository> repository(covers);
    for (const Book &book : books) {
        if (!repository)
            co_return;
        co_await repository->data(book);
        co_await yieldToEventLoop();
    }
    if (repository)
        co_await repository->removeExpiredFiles();
}

void Recommendations::startAutoRefresh()
{
    // Ending the older loop first keeps a repeated start from leaving two timers that both turn
    // the page.
    if (m_refreshTask)
        m_refreshTask->cancel();
    const CancelToken token = CancelToken::create();
    m_refreshTask = TaskHandle(token);
    autoRefreshLoop(QPointer<Recommendations>(this), m_timing.recommendationRefresh, token);
}

QCoro::Task<> Recommendations::autoRefreshLoop(QPointer<Recommendations> self, Timing::ms period, CancelToken token)
{
    // Holds the part weakly: once it is gone, the loop ends at its next wake-up.
    co_await yieldToEventLoop();
    for (;;) {
        if (token.isCancelled())
            co_return;
        // g++ 12 miscompiles a co_await inside an if condition in this loop: bind it first.
        const bool slept = co_await sleepFor(period, token);
        if (!slept)
            co_return;
        if (!self || token.isCancelled())
            co_return;
        // If a page is still loading at this moment the call is dropped and the offset does not
        // advance.
        self->loadRecommendations(true);
    }
}

void Recommendations::warmCoverCache()
{
    if (m_coverWarmupTask)
        m_coverWarmupTask->cancel();
    const CancelToken token = CancelToken::create();
    m_coverWarmupTask = TaskHandle(token);
    coverWarmupLoop(QPointer<Recommendations>(this), m_backend, m_covers, m_timing, token);
}

QCoro::Task<> Recommendations::coverWarmupLoop(QPointer<Recommendations> self, Backend backend, CoverImageRepository *covers,
                                        Timing timing, CancelToken token)
{
    // Offsets 0 and 50 with 50 books each span the same 100 books that loadRecommendations pages
    // through.
    constexpr qint64 kPage = 50;
    constexpr qsizetype kMaxCovers = 100;
    QPointer<CoverImageRepository> repository(covers);

    // A cancellation does not cut the first wait short.
    co_await sleepFor(timing.coverWarmupFirst);
    for (;;) {
        if (token.isCancelled() || !self)
            co_return;

        // Two pages of the pool; one failed page does not stop the other.
        QList<Book> books;
        const qint64 firstOffset = 0;
        if (token.isCancelled())
            co_return;
        try {
            books += co_await backend.recommendations(kPage, firstOffset, token);
        } catch (const LendwiseError &) {
        }
        if (token.isCancelled())
            co_return;
        try {
            books += co_await backend.recommendations(kPage, kPage, token);
        } catch (const LendwiseError &) {
        }

        if (!books.isEmpty() && !token.isCancelled() && repository) {
            // Two full pages give 100 covers; if one request failed, the 50 books of the other are
            // still used.
            const qsizetype count = std::min(books.size(), kMaxCovers);
            for (qsizetype i = 0; i < count; ++i) {
                if (token.isCancelled() || !repository)
                    continue;
                co_await repository->data(books.at(i));
                co_await yieldToEventLoop();
            }
            if (repository)
                co_await repository->removeExpiredFiles();
        }

        const bool slept = co_await sleepFor(timing.coverWarmupPeriod, token);
        if (!slept)
            co_return;
    }
}
