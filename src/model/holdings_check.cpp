#include "model/holdings_check.h"

#include "model/library_choice.h"

#include "model/query_notification.h"
#include "model/watch_list.h"
#include "platform/notifications.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

HoldingsCheck::HoldingsCheck(Backend backend, Timing timing, const LibraryChoice *libraries, Notifier *notifier,
                             QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_timing(timing)
    , m_libraries(libraries)
    , m_notifier(notifier)
    , m_nearby(new NearbyCheck(m_backend, m_timing, this))
{
    connect(m_nearby, &NearbyCheck::jobChanged, this,
            [this] { setNearby(m_nearby->jobValue(), m_nearby->libraryValues()); });
    // The other libraries go to the server once the chosen library's check has answered.
    connect(this, &HoldingsCheck::pollingChanged, m_nearby, [this] {
        if (!m_polling)
            m_nearby->release();
    });
    if (m_notifier)
        connect(m_notifier, &Notifier::activated, this, &HoldingsCheck::showNotifiedBook);
    connect(this, &HoldingsCheck::selectedChanged, this, &HoldingsCheck::updateSelectedWatched);
}

void HoldingsCheck::setWatchList(WatchList *list)
{
    if (m_watchList)
        disconnect(m_watchList, nullptr, this, nullptr);
    m_watchList = list;
    if (list)
        connect(list, &WatchList::countChanged, this, &HoldingsCheck::updateSelectedWatched);
    updateSelectedWatched();
}

void HoldingsCheck::updateSelectedWatched()
{
    setSelectedWatched(m_watchList && m_selected && m_watchList->isWatched(m_selected->id()));
}

void HoldingsCheck::setSelectedWatched(bool watched)
{
    if (m_selectedWatched == watched)
        return;
    m_selectedWatched = watched;
    Q_EMIT selectedWatchedChanged();
}

void HoldingsCheck::toggleWatch(const Book &book)
{
    WatchList *list = m_watchList;
    if (!list)
        return;
    if (list->isWatched(book.id())) {
        list->unwatch(book.id());
        return;
    }
    // The chosen library, then the same libraries "其他图书馆" shows for the book.
    const QString chosenCode = m_libraries->selectedCode().value_or(QString());
    const QList<Library> &libraries = m_libraries->libraries();
    const auto chosen = std::find_if(libraries.cbegin(), libraries.cend(),
                                     [&chosenCode](const Library &library) { return library.code == chosenCode; });
    if (chosen == libraries.cend()) {
        list->explainRefusal(tr("请先选择图书馆，再设到馆提醒"));
        return;
    }
    list->watch(book,
                WatchList::watchTargets(*chosen, NearbyCheck::chooseLibraries(libraries, m_libraries->favoriteLibraryCodes(),
                                                                              m_libraries->recentLibraryCodes(), chosenCode)));
}

void HoldingsCheck::setSelected(const std::optional<Book> &book)
{
    if (m_selected == book)
        return;
    // A check belongs to its book: another book opened ends it. Closing the sheet (no book)
    // does not; the answer then reopens the sheet on that same book.
    if (m_activeQueryID && book && book->bookId != m_queryBookId)
        endQuery();
    m_selected = book;
    Q_EMIT selectedChanged();
}

void HoldingsCheck::setJob(const std::optional<JobStatus> &job)
{
    // A kept answer's moment goes with its job.
    if (!job)
        setKeptAt(std::nullopt);
    // Every published job has an id of its own, so the id tells one job from another.
    const bool same = m_job.has_value() == job.has_value() && (!job || m_job->id == job->id);
    if (same)
        return;
    m_job = job;
    Q_EMIT jobChanged();
}

void HoldingsCheck::setPolling(bool polling)
{
    if (m_polling == polling)
        return;
    m_polling = polling;
    Q_EMIT pollingChanged();
}

void HoldingsCheck::setNearby(const QVariant &job, const QVariantList &libraries)
{
    m_nearbyJob = job;
    m_nearbyLibraries = libraries;
    Q_EMIT nearbyJobChanged();
}

void HoldingsCheck::setKeptAt(const std::optional<QDateTime> &time)
{
    if (m_keptAt == time)
        return;
    m_keptAt = time;
    Q_EMIT keptAtChanged();
}

void HoldingsCheck::setHoldingUpdatedAt(const std::optional<QDateTime> &time)
{
    if (m_holdingUpdatedAt == time)
        return;
    m_holdingUpdatedAt = time;
    Q_EMIT holdingUpdatedAtChanged();
}

void HoldingsCheck::openBook(const Book &book)
{
    // Another book ends a check still running for the one open before (see setSelected).
    setSelected(book);
    Q_EMIT bookOpened(book);
    // A book that cannot be queried must not show the previous book's outcome as its own.
    if (book.isbn.isEmpty() || !m_libraries->selectedCode()) {
        setJob(std::nullopt);
        Q_EMIT outcomeCleared();
        m_nearby->stop();
    }
    startQuery();
}

void HoldingsCheck::endQuery()
{
    m_activeQueryID.reset();
    m_queryBookId.clear();
    m_queryCode.clear();
    if (m_queryTask) {
        m_queryTask->cancel();
        m_queryTask.reset();
    }
    setPolling(false);
}

void HoldingsCheck::startQuery()
{
    if (!m_selected)
        return;
    const Book book = *m_selected;
    if (book.isbn.isEmpty())
        return;
    if (!m_libraries->selectedCode())
        return;
    const QString code = *m_libraries->selectedCode();

    setPolling(true);
    Q_EMIT outcomeCleared();
    setJob(std::nullopt);

    const QUuid token = QUuid::createUuid();
    m_activeQueryID = token;
    m_queryBookId = book.bookId;
    m_queryCode = code;
    if (m_queryTask)
        m_queryTask->cancel();
    const CancelToken cancel = CancelToken::create();
    m_queryTask = TaskHandle(cancel);
    runQuery(book, code, token, cancel);
    // After the chosen library's request, which it lets go first.
    m_nearby->start(book,
                    NearbyCheck::chooseLibraries(m_libraries->libraries(), m_libraries->favoriteLibraryCodes(),
                                                 m_libraries->recentLibraryCodes(), code, m_readerPlace));
}

QCoro::Task<> HoldingsCheck::runQuery(Book book, QString code, QUuid token, CancelToken cancel)
{
    QPointer<HoldingsCheck> self(this);
    const Backend backend = m_backend;
    const Timing::ms retryDelay = m_timing.queryRetry;

    const QString jobId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_notifiedJobID.reset();

    std::optional<BookPage> page;
    try {
        page = co_await backend.loadBookPage(book, code, cancel);
    } catch (const LendwiseError &) {
    }

    std::optional<QString> failure;
    bool unreachable = false;
    if (!page) {
        // One retry; a cancellation does not cut this wait short (the token decides afterwards).
        co_await sleepFor(retryDelay);
        if (!self)
            co_return;
        try {
            page = co_await backend.loadBookPage(book, code, cancel);
        } catch (const LendwiseError &error) {
            failure = error.description();
            unreachable = Backend::isUnreachable(error);
        }
    }
    if (!self || m_activeQueryID != token)
        co_return;

    // The server cannot be reached: its last answer for this book here, with the time it was
    // given. It is no new check, so nothing is notified, and the reason stays readable.
    std::optional<QDateTime> keptAt;
    if (!page && unreachable) {
        if (auto kept = backend.keptBookPage(book, code)) {
            page = std::move(kept->value);
            keptAt = kept->savedAt;
        }
    }

    if (!page) {
        Q_EMIT failed(QCoreApplication::translate("AppModel", "查询失败：%1").arg(failure.value_or(QString())));
        setPolling(false);
        co_return;
    }

    JobStatus job;
    job.id = jobId;
    job.status = u"done"_s;
    job.total = 1;
    job.done = 1;
    job.book = page->book;
    job.results.append(page->result);

    setSelected(page->book);
    setKeptAt(keptAt);
    setJob(job);
    setPolling(false);
    if (keptAt) {
        setHoldingUpdatedAt(keptAt->toLocalTime());
        Q_EMIT failed(tr("查询失败：") + failure.value_or(QString()));
        co_return;
    }
    setHoldingUpdatedAt(QDateTime::currentDateTime());
    notifyQueryFinished(job);
}

void HoldingsCheck::notifyQueryFinished(const JobStatus &job)
{
    if (m_notifiedJobID && *m_notifiedJobID == job.id)
        return;
    m_notifiedJobID = job.id;
    if (!m_notifier)
        return;
    const Notification notification = queryNotification(job, m_selected);
    if (m_selected)
        m_notifiedBooks.remember(notification.identifier, *m_selected);
    m_notifier->post(notification);
}

void HoldingsCheck::showNotifiedBook(const QString &identifier)
{
    const std::optional<Book> book = m_notifiedBooks.book(identifier);
    if (!book)
        return;
    // The sheet already showing this book stays as it is; otherwise the book opens again and
    // its holdings are checked afresh.
    if (m_selected && m_selected->id() == book->id())
        return;
    openBook(*book);
}

void HoldingsCheck::closeSelected()
{
    setSelected(std::nullopt);
}

void HoldingsCheck::endUnlessAt(const std::optional<QString> &code)
{
    if (m_activeQueryID && (!code || *code != m_queryCode))
        endQuery();
}

void HoldingsCheck::recheck()
{
    m_nearby->stop();
    if (m_selected)
        startQuery();
}

void HoldingsCheck::setAside()
{
    setJob(std::nullopt);
    setSelected(std::nullopt);
}

void HoldingsCheck::clear()
{
    endQuery();
    m_nearby->stop();
    setSelected(std::nullopt);
    setJob(std::nullopt);
}
