#include "app_model.h"

#include "covers/cover_image_repository.h"

#include <algorithm>

void AppModel::loadRecommendations(bool nextPage)
{
    // The running request is the only guard against overlapping pages: a second one is dropped.
    if (m_loadingRecommendations)
        return;
    if (nextPage)
        m_recommendationOffset = (m_recommendationOffset + recommendationBatchSize) % recommendationPoolSize;
    setLoadingRecommendations(true);
    runRecommendationPage();
}

QCoro::Task<> AppModel::runRecommendationPage()
{
    QPointer<AppModel> self(this);
    const Backend backend = m_services.backend;
    CoverImageRepository *covers = m_services.covers;
    // Queued, so that the constructor's first page is not asked for before it returns.
    co_await yieldToEventLoop();
    if (!self)
        co_return;

    const qint64 offset = m_recommendationOffset;
    QList<Book> books;
    bool ok = true;
    try {
        books = co_await backend.recommendations(recommendationBatchSize, offset);
    } catch (const LendwiseError &) {
        ok = false;
    }
    if (!self)
        co_return;

    if (ok && books.isEmpty() && m_recommendationOffset > 0) {
        // The pool has shrunk below the offset: start over from the first page.
        m_recommendationOffset = 0;
        const qint64 first = 0;
        try {
            books = co_await backend.recommendations(recommendationBatchSize, first);
        } catch (const LendwiseError &) {
            ok = false;
        }
        if (!self)
            co_return;
    }
    if (!ok) {
        setLoadingRecommendations(false);
        co_return;
    }

    setRecommendedBooks(books);
    if (covers)
        prefetchCovers(covers, books);
    setLoadingRecommendations(false);
}

QCoro::Task<> AppModel::prefetchCovers(CoverImageRepository *covers, QList<Book> books)
{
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

void AppModel::startRecommendationAutoRefresh()
{
    if (m_recommendationRefreshTask)
        m_recommendationRefreshTask->cancel();
    const CancelToken token = CancelToken::create();
    m_recommendationRefreshTask = TaskHandle(token);
    autoRefreshLoop(QPointer<AppModel>(this), m_services.timing.recommendationRefresh, token);
}

QCoro::Task<> AppModel::autoRefreshLoop(QPointer<AppModel> model, Timing::ms period, CancelToken token)
{
    // Holds the model weakly: once it is gone, the loop ends at its next wake-up.
    co_await yieldToEventLoop();
    for (;;) {
        if (token.isCancelled())
            co_return;
        // g++ 12 miscompiles a co_await inside an if condition in this loop: bind it first.
        const bool slept = co_await sleepFor(period, token);
        if (!slept)
            co_return;
        if (!model || token.isCancelled())
            co_return;
        model->loadRecommendations(true);
    }
}

void AppModel::warmRecommendationCoverCache()
{
    if (m_recommendationCoverWarmupTask)
        m_recommendationCoverWarmupTask->cancel();
    const CancelToken token = CancelToken::create();
    m_recommendationCoverWarmupTask = TaskHandle(token);
    coverWarmupLoop(QPointer<AppModel>(this), m_services.backend, m_services.covers, m_services.timing, token);
}

QCoro::Task<> AppModel::coverWarmupLoop(QPointer<AppModel> model, Backend backend, CoverImageRepository *covers,
                                        Timing timing, CancelToken token)
{
    constexpr qint64 kPage = 50;
    constexpr qsizetype kMaxCovers = 100;
    QPointer<CoverImageRepository> repository(covers);

    // A cancellation does not cut the first wait short.
    co_await sleepFor(timing.coverWarmupFirst);
    for (;;) {
        if (token.isCancelled() || !model)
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
