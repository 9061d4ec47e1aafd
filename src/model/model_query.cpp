/*
 * Follows a book from being opened to the answer about its holdings. openBook() makes it the
 * selected book and startQuery() launches runQuery() under a fresh token, then starts the check of
 * nearby libraries. m_activeQueryID holds the token of the one run whose answer still counts; a
 * run that finds another token there, or none, ends without changing what is shown. A finished run
 * publishes its job and posts a notification, which showNotifiedBook() can later turn back into an
 * open book.
 */
#include "app_model.h"

#include "model/query_notification.h"
#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxRecentLibraries = 5;

} // namespace

void AppModel::openBook(const Book &book)
{
    // Another book ends a check still running for the one open before (see setSelected).
    setSelected(book);
    saveRecentlyViewed(book);
    // A book that cannot be queried must not show the previous book's outcome as its own.
    if (book.isbn.isEmpty() || !m_selectedCode) {
        setJob(std::nullopt);
        setErrorMessage(std::nullopt);
        m_nearby->stop();
    }
    // Returns at once for a book without an ISBN or when no library is chosen, so the cleared
    // state set above stays.
    startQuery();
}

void AppModel::endQuery()
{
    // Without its token a run can no longer publish, even if its request completes in spite of the
    // cancellation.
    m_activeQueryID.reset();
    m_queryBookId.clear();
    m_queryCode.clear();
    if (m_queryTask) {
        m_queryTask->cancel();
        m_queryTask.reset();
    }
    setPolling(false);
}

void AppModel::startQuery()
{
    if (!m_selected)
        return;
    const Book book = *m_selected;
    if (book.isbn.isEmpty())
        return;
    if (!m_selectedCode)
        return;
    const QString code = *m_selectedCode;

    setPolling(true);
    setErrorMessage(std::nullopt);
    setJob(std::nullopt);

    // Each start gets its own token, also for the same book and library, so a repeated check shuts
    // out the run before it.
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
                    NearbyCheck::chooseLibraries(m_libraries, m_favoriteLibraryCodes, m_recentLibraryCodes, code,
                                                 m_places->place()));
}

QCoro::Task<> AppModel::runQuery(Book book, QString code, QUuid token, CancelToken cancel)
{
    // The model may be destroyed during a wait. Everything the requests need is therefore copied
    // into the coroutine, and members are touched again only after this pointer has been tested.
    QPointer<AppModel> self(this);
    const Backend backend = m_services.backend;
    const Timing::ms retryDelay = m_services.timing.queryRetry;

    const QString jobId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_notifiedJobID.reset();

    std::optional<BookPage> page;
    try {
        page = co_await backend.loadBookPage(book, code, cancel);
    } catch (const LendwiseError &) {
    }

    std::optional<QString> failure;
    if (!page) {
        // One retry; a cancellation does not cut this wait short (the token decides afterwards).
        co_await sleepFor(retryDelay);
        if (!self)
            co_return;
        try {
            page = co_await backend.loadBookPage(book, code, cancel);
        } catch (const LendwiseError &error) {
            failure = error.description();
        }
    }
    // Tested once after the last wait and before anything is published. An empty m_activeQueryID
    // also differs from the token, so a run ended by endQuery() or returnHome() stops here.
    if (!self || m_activeQueryID != token)
        co_return;

    if (!page) {
        // The text comes from the second attempt; the error of the first is dropped.
        setErrorMessage(u"查询失败："_s + failure.value_or(QString()));
        setPolling(false);
        co_return;
    }

    // One library's answer is wrapped as a complete job, 1 of 1 done, with a single result.
    JobStatus job;
    job.id = jobId;
    job.status = u"done"_s;
    job.total = 1;
    job.done = 1;
    job.book = page->book;
    job.results.append(page->result);

    // The server's record of the book replaces the one that was opened. This has to come before
    // notifyQueryFinished(), which builds and remembers its notification from m_selected.
    setSelected(page->book);
    setJob(job);
    setPolling(false);
    setHoldingUpdatedAt(QDateTime::currentDateTime());
    notifyQueryFinished(job);
}

void AppModel::notifyQueryFinished(const JobStatus &job)
{
    // A job is announced at most once. Its id is noted even when there is no notifier.
    if (m_notifiedJobID && *m_notifiedJobID == job.id)
        return;
    m_notifiedJobID = job.id;
    if (!m_services.notifier)
        return;
    // The book is stored under the notification's identifier before posting, so it can be found as
    // soon as the reader responds to the notification.
    const Notification notification = queryNotification(job, m_selected);
    if (m_selected)
        m_notifiedBooks.remember(notification.identifier, *m_selected);
    m_services.notifier->post(notification);
}

void AppModel::showNotifiedBook(const QString &identifier)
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

void AppModel::selectLibrary(const Library &library)
{
    // The code and the recents are updated first because startQuery() reads both: the code for the
    // request, the recents for choosing the nearby libraries.
    setSelectedCode(library.code);
    QStringList codes = m_recentLibraryCodes;
    codes.removeIf([&](const QString &code) { return TextRules::sameText(code, library.code); });
    codes.prepend(library.code);
    if (codes.size() > kMaxRecentLibraries)
        codes.resize(kMaxRecentLibraries);
    setRecentLibraryCodes(codes);
    if (m_services.settings)
        m_services.settings->setStringArray(SettingsKeys::recentLibraryCodes, m_recentLibraryCodes);
    persistSelection();
    m_nearby->stop();
    if (m_selected)
        startQuery();
}

void AppModel::returnHome()
{
    // Dropping the token keeps a check that is still under way from reopening its book on the home
    // page.
    m_activeQueryID.reset();
    m_nearby->stop();
    // A search or suggestion answer arriving after this must not refill the home page.
    if (m_searchTask) {
        m_searchTask->cancel();
        m_searchTask.reset();
    }
    if (m_suggestionTask) {
        m_suggestionTask->cancel();
        m_suggestionTask.reset();
    }

    setTitle(QString());
    setSuggestions({});
    setBooks({});
    setSelected(std::nullopt);
    setJob(std::nullopt);

    setSearching(false);
    setPolling(false);
    setErrorMessage(std::nullopt);

    setSearchSourceMessage(QString());
    setHasSearched(false);
    setLastSearchQuery(QString());

    // A counter changes on every call, so returning home is noticed even when the reader is
    // already there.
    setHomeRequest(m_homeRequest + 1);

    if (m_recommendedBooks.isEmpty())
        loadRecommendations(false);
}

void AppModel::closeSelected()
{
    setSelected(std::nullopt);
}
