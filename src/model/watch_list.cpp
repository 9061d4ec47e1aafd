/*
 * Checks a list of books at their libraries in rounds and notifies the reader when a book goes
 * from borrowable nowhere to borrowable somewhere. A round puts one request per book and library
 * into `m_queue`; worker coroutines drain it, `record` gathers the answers in `m_progress`, and a
 * book's last answer makes `finishBook` settle its outcome and its `armed` flag. The last worker
 * to end closes the round. Books and their `armed` flags are stored in the settings, while
 * outcomes live in memory only and are gathered afresh after a start.
 */
#include "model/watch_list.h"

#include "model/library_check.h"
#include "model/settings_keys.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "platform/ui_language.h"
#include "records/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Marks this class's notifications, so that the handlers can pass over others and cut the book id
// back out: "watch:123" gives "123".
const auto kIdentifierPrefix = "watch:"_L1;
const auto kStopAction = "stop-watching"_L1;

bool hasCopy(const LibraryResult &result)
{
    return result.outcome() == HoldingsOutcome::Available;
}

qint64 copiesOf(const LibraryResult &result)
{
    // A positive total wins over counting. Otherwise the available holdings are counted, with a
    // floor of one because callers pass only results that `hasCopy` accepted: two available
    // holdings out of three give 2, no holdings at all give 1.
    if (result.copiesAvailable > 0)
        return result.copiesAvailable;
    qint64 copies = 0;
    for (const Holding &holding : result.holdings.value_or(QList<Holding>()))
        copies += holding.isAvailable() ? 1 : 0;
    return std::max<qint64>(copies, 1);
}

} // namespace

QString WatchRow::accessibleName() const
{
    return QCoreApplication::translate("WatchList", "《%1》，%2").arg(title, stateLine);
}

QString WatchRow::stopName() const
{
    return QCoreApplication::translate("WatchList", "停止提醒《%1》").arg(title);
}

WatchList::WatchList(Backend backend, SettingsStore *settings, Notifier *notifier, Timing timing, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_settings(settings)
    , m_notifier(notifier)
    , m_timing(timing)
    , m_cancel(CancelToken::create())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Single shot, because each wait is drawn anew with its own random offset.
    m_roundTimer.setSingleShot(true);
    // A round is never urgent to the millisecond: let the system batch this wake-up with others.
    m_roundTimer.setTimerType(Qt::CoarseTimer);
    // runsWithoutWindow() depends on both the list and the preference, so a change of either is
    // passed on as one signal.
    connect(this, &WatchList::countChanged, this, &WatchList::backgroundChanged);
    connect(this, &WatchList::keepsWatchingInBackgroundChanged, this, &WatchList::backgroundChanged);
    connect(&m_roundTimer, &QTimer::timeout, this, [this] {
        // A round that outlasts the wait is left to finish; the timer is set again all the same,
        // or the rounds would stop here.
        if (!m_roundRunning)
            startRound({});
        scheduleNextRound();
    });
    if (m_notifier) {
        connect(m_notifier, &Notifier::activated, this, &WatchList::onNotificationActivated);
        connect(m_notifier, &Notifier::actionInvoked, this, &WatchList::onNotificationAction);
    }
    if (m_settings) {
        if (const std::optional<QByteArray> data = m_settings->data(SettingsKeys::watchedBooks))
            m_books = decode(*data);
        m_keepsWatchingInBackground
            = m_settings->boolean(SettingsKeys::keepWatchingInBackground).value_or(m_keepsWatchingInBackground);
    }
    // Nothing is known of the books watched before this start: the first round is due now.
    if (!m_books.isEmpty()) {
        m_nextRoundAt = m_clock();
        // A zero wait fires from the event loop, after construction, so the owner can connect to
        // the signals before the round starts.
        m_roundTimer.start(0);
    }
}

WatchList::~WatchList()
{
    // Suspended workers were handed this token. They test it and their guarded pointer on
    // resuming, and end without touching the members.
    m_cancel.cancel();
}

void WatchList::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

std::optional<WatchOutcome> WatchList::outcome(const QString &bookId) const
{
    const auto it = m_outcomes.constFind(bookId);
    if (it == m_outcomes.cend())
        return std::nullopt;
    return *it;
}

QList<WatchRow> WatchList::rows() const
{
    // Worked out once, so that all rows of one reading show the same wait.
    const int minutes = minutesToNextRound();
    QList<WatchRow> out;
    out.reserve(m_books.size());
    for (const WatchedBook &watched : m_books) {
        WatchRow row;
        row.book = watched.book;
        row.bookId = watched.book.id();
        row.title = watched.book.title;
        row.author = watched.book.author;
        row.checking = m_progress.contains(row.bookId);
        const std::optional<WatchOutcome> found = outcome(row.bookId);
        // The previous outcome is kept during a new check, so a row can be available and checking
        // at once.
        row.available = found && found->isAvailable();
        row.stateLine = stateLine(found, row.checking, minutes);
        out.append(row);
    }
    return out;
}

bool WatchList::isWatched(const QString &bookId) const
{
    return indexOf(bookId) >= 0;
}

qsizetype WatchList::indexOf(const QString &bookId) const
{
    for (qsizetype i = 0; i < m_books.size(); ++i) {
        if (m_books.at(i).book.id() == bookId)
            return i;
    }
    return -1;
}

bool WatchList::watch(const Book &book, const QList<Library> &libraries)
{
    if (book.id().isEmpty() || libraries.isEmpty())
        return false;
    // Tested before the limit, so asking again for a watched book succeeds even when the list is
    // full. The stored libraries stay; those given here are not merged in.
    if (isWatched(book.id()))
        return true;
    if (m_books.size() >= maxBooks) {
        setLimitMessage(tr("最多可为 %1 本书设到馆提醒，请先停止提醒其他的书").arg(maxBooks));
        return false;
    }
    setLimitMessage(QString());
    // Starts unarmed: a copy found by the very first check is not news. Only a complete check
    // without a copy arms the book.
    WatchedBook watched{book, libraries.mid(0, maxLibraries), false};
    m_books.append(watched);
    persist();
    Q_EMIT countChanged();
    // Checked at once: within the running round, or in a round of its own.
    if (m_roundRunning) {
        enqueue(watched);
        spawnWorkers();
    } else {
        // Limited to the new book; the others keep to their schedule.
        startRound({watched.book.id()});
    }
    // A timer already running is left alone, or each added book would put off the round for all
    // the others.
    if (!m_roundTimer.isActive())
        scheduleNextRound();
    Q_EMIT rowsChanged();
    return true;
}

void WatchList::unwatch(const QString &bookId)
{
    const qsizetype index = indexOf(bookId);
    if (index < 0)
        return;
    m_books.removeAt(index);
    m_outcomes.remove(bookId);
    // Only requests not yet sent can be withdrawn here. The answer to one in flight is dropped by
    // `record` when it finds no progress entry for the book.
    m_queue.removeIf([&bookId](const Pending &pending) { return pending.bookId == bookId; });
    m_progress.remove(bookId);
    setLimitMessage(QString());
    persist();
    if (m_books.isEmpty()) {
        // Nothing left to check: no timer wakes the process any more.
        m_roundTimer.stop();
        m_nextRoundAt = 0;
    }
    Q_EMIT countChanged();
    Q_EMIT rowsChanged();
}

void WatchList::checkNow()
{
    // A running round is the fresh answer asked for; a second one would only ask again.
    if (m_roundRunning || m_books.isEmpty())
        return;
    startRound({});
    // Starts the wait over, so the next round comes a full period after this one.
    scheduleNextRound();
}

bool WatchList::isRoundDue() const
{
    if (m_books.isEmpty())
        return false;
    if (m_clock() >= m_nextRoundAt)
        return true;
    // A check that failed (most often for want of a network) is worth asking again now.
    return std::any_of(m_outcomes.cbegin(), m_outcomes.cend(),
                       [](const WatchOutcome &o) { return o.kind == WatchOutcome::Kind::Failed; });
}

void WatchList::roundIfDue()
{
    if (m_roundRunning || !isRoundDue())
        return;
    // An empty list of ids means every book, so one failed outcome has the whole list asked again.
    startRound({});
    scheduleNextRound();
}

void WatchList::open(const QString &bookId, const QString &activationToken)
{
    // A notification can outlive its watch; for a book no longer listed nothing is opened.
    const qsizetype index = indexOf(bookId);
    if (index >= 0)
        Q_EMIT openRequested(m_books.at(index).book, activationToken);
}

int WatchList::minutesToNextRound() const
{
    const qint64 left = std::max<qint64>(m_nextRoundAt - m_clock(), 0);
    // Adding 59,999 before dividing rounds up: 60,001 ms left gives 2 minutes, 60,000 gives 1.
    // With nothing left the division gives 0, which is raised to 1.
    return int(std::max<qint64>((left + 59'999) / 60'000, 1));
}

// --- Rounds --------------------------------------------------------------------------------------

Timing::ms WatchList::roundDelay(const Timing &timing, QRandomGenerator &random)
{
    const qint64 jitter = std::max<qint64>(timing.watchJitter.count(), 0);
    // The upper bound of `bounded` is exclusive, hence the + 1. A jitter of 5 draws 0 to 10 and,
    // less 5, gives -5 to 5, both ends included.
    const qint64 offset = jitter > 0 ? random.bounded(2 * jitter + 1) - jitter : 0;
    // A jitter longer than the period could make the sum negative; the wait then becomes zero.
    return Timing::ms(std::max<qint64>(timing.watchRound.count() + offset, 0));
}

void WatchList::scheduleNextRound()
{
    if (m_books.isEmpty()) {
        m_roundTimer.stop();
        return;
    }
    const Timing::ms delay = roundDelay(m_timing, *QRandomGenerator::global());
    // The due time and the timer are set from the same delay: the timer wakes the round, while the
    // due time serves isRoundDue() and the minutes shown.
    m_nextRoundAt = m_clock() + delay.count();
    m_roundTimer.start(delay);
}

void WatchList::setRoundRunning(bool running)
{
    if (m_roundRunning == running)
        return;
    m_roundRunning = running;
    Q_EMIT roundRunningChanged();
    if (running)
        Q_EMIT roundStarted();
    else
        Q_EMIT roundFinished();
}

void WatchList::startRound(const QList<QString> &bookIds)
{
    if (m_books.isEmpty())
        return;
    // Raised before the workers start, because spawnWorkers() closes a round only while this flag
    // is set.
    setRoundRunning(true);
    for (const WatchedBook &watched : std::as_const(m_books)) {
        if (bookIds.isEmpty() || bookIds.contains(watched.book.id()))
            enqueue(watched);
    }
    // Sent once the books are queued, so that their rows already read as being checked.
    Q_EMIT rowsChanged();
    spawnWorkers();
}

void WatchList::enqueue(const WatchedBook &watched)
{
    const QString id = watched.book.id();
    // A book with an entry is already part of this round; queuing it again would wipe the answers
    // gathered so far and ask twice.
    if (m_progress.contains(id))
        return;
    Progress &progress = m_progress[id];
    // One empty slot per library. Each request carries its slot's index, so results keep the order
    // of the libraries whatever order the answers come in.
    progress.results.resize(watched.libraries.size());
    // At least one, since watch() and decode() both turn away a book without libraries; `waiting`
    // can therefore count down to zero.
    progress.waiting = watched.libraries.size();
    for (qsizetype i = 0; i < watched.libraries.size(); ++i)
        m_queue.append(Pending{id, watched.libraries.at(i), i});
}

void WatchList::spawnWorkers()
{
    // Each worker takes its first request before it returns here.
    while (m_inFlight < maxInFlight && !m_queue.isEmpty())
        runWorker(m_cancel);
    // An empty queue alone does not end the round, as other workers may still await answers. The
    // flag is tested too, so that a round is closed, and its end signalled, only once.
    if (m_inFlight == 0 && m_queue.isEmpty() && m_roundRunning) {
        m_progress.clear();
        setRoundRunning(false);
        Q_EMIT rowsChanged();
    }
}

QCoro::Task<> WatchList::runWorker(CancelToken cancel)
{
    QPointer<WatchList> self(this);
    // Counted before the first wait, so the loop in spawnWorkers() sees this worker when the call
    // returns and stops at `maxInFlight`.
    ++m_inFlight;
    const Backend backend = m_backend;
    // Below every request the window makes; a failure the server reports is worth its retry.
    const LibraryCheck how{
        .retryDelay = m_timing.watchRetry, .priority = QNetworkRequest::LowPriority, .retriesFailedAnswers = true};
    while (!m_queue.isEmpty()) {
        const Pending pending = m_queue.takeFirst();
        // Looked up afresh for each request: books may be added or removed while a worker waits,
        // which shifts the indexes.
        const qsizetype index = indexOf(pending.bookId);
        if (index < 0)
            continue;
        // A copy, not a reference, because the list may change during the wait below.
        const Book book = m_books.at(index).book;
        const LibraryResult result = co_await LibraryCheck::run(backend, book, pending.library, how, cancel);
        // Must come before any use of a member: the object may have been destroyed during the
        // wait.
        if (!self || cancel.isCancelled())
            co_return;
        record(pending, result);
    }
    // Given back before the call below, which can close the round only at a count of zero. If
    // requests were queued in the meantime, the same call starts workers for them.
    --m_inFlight;
    spawnWorkers();
}

void WatchList::record(const Pending &pending, const LibraryResult &result)
{
    const auto it = m_progress.find(pending.bookId);
    // No entry means the book was unwatched while its request was under way; the answer is
    // dropped.
    if (it == m_progress.end() || pending.index >= it->results.size())
        return;
    it->results[pending.index] = result;
    if (--it->waiting == 0)
        finishBook(pending.bookId);
}

void WatchList::finishBook(const QString &bookId)
{
    // Taken out before the rows are announced, so that the book no longer reads as being checked.
    const Progress progress = m_progress.take(bookId);
    const qsizetype index = indexOf(bookId);
    if (index < 0)
        return;
    QList<LibraryResult> results;
    for (const std::optional<LibraryResult> &result : progress.results) {
        if (result)
            results.append(*result);
    }
    const WatchOutcome found = evaluate(results);
    WatchedBook &watched = m_books[index];
    // Example for a new book: available (silent), unavailable (armed), available (notified,
    // disarmed), available (silent). A failed check between any two of these changes nothing in
    // the sequence.
    const bool wasArmed = watched.armed;
    if (found.kind == WatchOutcome::Kind::Available) {
        // Only a book that could be borrowed nowhere is news; then not again until it is gone
        // everywhere once more.
        if (watched.armed && m_notifier) {
            m_notifier->post(availableNotification(watched, found));
            Q_EMIT notified(bookId);
        }
        // Disarmed even without a notifier, so the flag follows the answers alone.
        watched.armed = false;
    } else if (found.kind == WatchOutcome::Kind::Unavailable) {
        watched.armed = true;
    }
    // A failed check leaves `armed` as it was: it is neither "not available" nor news. The shelf
    // shows the failure until the next round asks again.
    m_outcomes.insert(bookId, found);
    // Of all that a check changes only `armed` is stored, so an unchanged flag needs no write.
    if (watched.armed != wasArmed)
        persist();
    Q_EMIT rowsChanged();
}

// --- Pure rules ----------------------------------------------------------------------------------

QList<Library> WatchList::watchTargets(const Library &chosen, const QList<Library> &others)
{
    QList<Library> out;
    QSet<QString> taken;
    const auto take = [&](const Library &library) {
        // The chosen library passes the same test but goes first, so the limit cannot push it out.
        // Chosen A with others B, A, C gives A, B, C.
        if (library.code.isEmpty() || taken.contains(library.code) || out.size() >= maxLibraries)
            return;
        taken.insert(library.code);
        out.append(library);
    };
    take(chosen);
    for (const Library &library : others)
        take(library);
    return out;
}

WatchOutcome WatchList::evaluate(const QList<LibraryResult> &results)
{
    WatchOutcome outcome;
    outcome.results = results;
    // Stays Unchecked. Without this return, `all_of` would be true for an empty list and the book
    // would count as unavailable.
    if (results.isEmpty())
        return outcome;
    // One copy is enough, even if other libraries failed to answer. Unavailable needs an answer
    // from each of them: no copy plus an error gives Failed, so an incomplete check cannot arm the
    // book.
    if (std::any_of(results.cbegin(), results.cend(), hasCopy))
        outcome.kind = WatchOutcome::Kind::Available;
    else if (std::all_of(results.cbegin(), results.cend(), LibraryCheck::answered))
        outcome.kind = WatchOutcome::Kind::Unavailable;
    else
        outcome.kind = WatchOutcome::Kind::Failed;
    return outcome;
}

std::optional<QDate> WatchList::parseDueDate(const QString &text)
{
    // Anchored at the start only, so text after the day, such as a time, is ignored. Month and day
    // may have one digit or two: "2027/1/7" and "2027-01-07" give the same date.
    static const QRegularExpression pattern(uR"(^\s*(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?)"_s); // i18n: not a text
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks digits, not the calendar; a text such as "2027-02-30" matches and is
    // turned away here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString WatchList::stateLine(const std::optional<WatchOutcome> &outcome, bool checking, int minutesToRetry)
{
    // A check under way outranks the older outcome, which is still stored.
    if (checking)
        return tr("正在查询");
    if (!outcome || outcome->kind == WatchOutcome::Kind::Unchecked)
        return tr("等待查询");
    const QList<LibraryResult> &results = outcome->results;
    switch (outcome->kind) {
    case WatchOutcome::Kind::Available: {
        // Used without a test for the end: `evaluate` sets Available only when some result
        // satisfies `hasCopy`.
        const auto it = std::find_if(results.cbegin(), results.cend(), hasCopy);
        return tr("%1 可借 %2 册").arg(it->name).arg(copiesOf(*it));
    }
    case WatchOutcome::Kind::Failed:
        return tr("查询失败 · %1 分钟后重试").arg(std::max(minutesToRetry, 1));
    case WatchOutcome::Kind::Unavailable:
    case WatchOutcome::Kind::Unchecked:
        break;
    }
    // From here on the outcome is Unavailable. Libraries that do not hold the book are left out of
    // the count: if two of three hold it, the line speaks of two.
    QList<LibraryResult> holding;
    for (const LibraryResult &result : results) {
        if (result.held())
            holding.append(result);
    }
    if (holding.isEmpty()) {
        return results.size() == 1 ? tr("%1 未收藏此书").arg(results.constFirst().name)
                                   : tr("%1 家图书馆均未收藏此书").arg(results.size());
    }
    QString line = holding.size() == 1 ? tr("%1 已借出").arg(holding.constFirst().name)
                                       : tr("%1 家图书馆均已借出").arg(holding.size());
    std::optional<QDate> earliest;
    for (const LibraryResult &result : std::as_const(holding)) {
        for (const Holding &copy : result.holdings.value_or(QList<Holding>())) {
            if (copy.isAvailable() || !copy.retudate)
                continue;
            const std::optional<QDate> due = parseDueDate(*copy.retudate);
            // Compared as dates, since libraries write them differently: of "2027/1/7" and
            // "2027-01-05" the latter is earlier. A text that does not parse is passed over.
            if (due && (!earliest || *due < *earliest))
                earliest = due;
        }
    }
    if (earliest) {
        // The month and day in the reader's language: its pattern is a text of its own.
        const QString date
            = uiLocale().toString(*earliest, tr("M 月 d 日", "a due date's month and day (QLocale format)"));
        line += tr(" · 最早 %1应还").arg(date);
    }
    return line;
}

QString WatchList::notificationIdentifier(const QString &bookId)
{
    return kIdentifierPrefix + bookId;
}

Notification WatchList::availableNotification(const WatchedBook &watched, const WatchOutcome &outcome)
{
    Notification notification;
    notification.identifier = notificationIdentifier(watched.book.id());
    // One notification per book: a later one takes its place.
    notification.group = notification.identifier;
    notification.title = tr("《%1》可以借了").arg(watched.book.title);
    // The first library with a copy, the same one that the shelf's state line names.
    const auto it = std::find_if(outcome.results.cbegin(), outcome.results.cend(), hasCopy);
    if (it != outcome.results.cend()) {
        QStringList parts{it->name, tr("可借 %1 册").arg(copiesOf(*it))};
        for (const Holding &copy : it->holdings.value_or(QList<Holding>())) {
            if (copy.isAvailable()) {
                if (copy.callno && !copy.callno->isEmpty())
                    parts.append(*copy.callno);
                // Leaves the loop at the first available copy whether or not it has a call number;
                // later copies are not searched for one.
                break;
            }
        }
        notification.subtitle = parts.join(u" · "_s);
    }
    notification.defaultLabel = tr("查看");
    notification.actions = {NotificationAction{QString(kStopAction), tr("停止提醒")}};
    return notification;
}

void WatchList::onNotificationActivated(const QString &identifier, const QString &activationToken)
{
    if (identifier.startsWith(kIdentifierPrefix))
        open(identifier.mid(kIdentifierPrefix.size()), activationToken);
}

void WatchList::onNotificationAction(const QString &identifier, const QString &actionKey)
{
    // The key must be the one that `availableNotification` put on the button; other actions leave
    // the watch as it is.
    if (identifier.startsWith(kIdentifierPrefix) && actionKey == kStopAction)
        unwatch(identifier.mid(kIdentifierPrefix.size()));
}

// --- Persistence ---------------------------------------------------------------------------------

void WatchList::setKeepsWatchingInBackground(bool keep)
{
    if (m_keepsWatchingInBackground == keep)
        return;
    m_keepsWatchingInBackground = keep;
    if (m_settings) {
        // Absent means on, the default.
        if (keep)
            m_settings->remove(SettingsKeys::keepWatchingInBackground);
        else
            m_settings->setBoolean(SettingsKeys::keepWatchingInBackground, false);
    }
    Q_EMIT keepsWatchingInBackgroundChanged();
}

void WatchList::setLimitMessage(const QString &message)
{
    if (m_limitMessage == message)
        return;
    m_limitMessage = message;
    Q_EMIT limitMessageChanged();
}

void WatchList::persist()
{
    if (!m_settings)
        return;
    // A missing key reads back as an empty list in the constructor, so nothing is stored for one.
    if (m_books.isEmpty())
        m_settings->remove(SettingsKeys::watchedBooks);
    else
        m_settings->setData(SettingsKeys::watchedBooks, encode(m_books));
}

QByteArray WatchList::encode(const QList<WatchedBook> &books)
{
    QJsonArray array;
    for (const WatchedBook &watched : books) {
        QJsonArray libraries;
        for (const Library &library : watched.libraries)
            libraries.append(QJsonObject{{u"code"_s, library.code}, {u"name"_s, library.name}});
        // `armed` is stored with the book so that a restart neither repeats a notification already
        // given nor forgets that the next copy is news.
        array.append(QJsonObject{
            {u"book"_s, writeBook(watched.book)}, {u"libraries"_s, libraries}, {u"armed"_s, watched.armed}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<WatchedBook> WatchList::decode(const QByteArray &bytes)
{
    QList<WatchedBook> out;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return out;
    QSet<QString> seen;
    for (const QJsonValue &value : document.array()) {
        // Counts the entries accepted so far, so those left out do not use up the limit.
        if (out.size() >= maxBooks)
            break;
        const QJsonObject object = value.toObject();
        WatchedBook watched;
        try {
            watched.book = readBook(object.value("book"_L1), KeyStyle::Exact);
        } catch (const LendwiseError &) {
            // The error costs this one entry; the rest of the list is still read.
            continue;
        }
        if (watched.book.id().isEmpty() || seen.contains(watched.book.id()))
            continue;
        QSet<QString> codes;
        for (const QJsonValue &entry : object.value("libraries"_L1).toArray()) {
            const QJsonObject library = entry.toObject();
            const QJsonValue code = library.value("code"_L1);
            const QJsonValue name = library.value("name"_L1);
            // A library that does not read, or repeats a code, is passed over by itself; the book
            // stays as long as one library remains.
            if (!code.isString() || !name.isString() || code.toString().isEmpty() || codes.contains(code.toString())
                || watched.libraries.size() >= maxLibraries)
                continue;
            codes.insert(code.toString());
            watched.libraries.append(Library{code.toString(), name.toString()});
        }
        if (watched.libraries.isEmpty())
            continue;
        const QJsonValue armed = object.value("armed"_L1);
        // A missing or non-boolean value reads as unarmed, which means silence until a complete
        // check finds no copy.
        watched.armed = armed.isBool() && armed.toBool();
        // Noted only once the entry is accepted, so a rejected entry does not block a later good
        // one with the same id.
        seen.insert(watched.book.id());
        out.append(watched);
    }
    return out;
}
