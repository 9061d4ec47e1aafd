#pragma once

#include "places/library_places.h"
#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <optional>

// The same book checked at the reader's other favourite and recent libraries, beside the check
// of the chosen library. One job for the whole set: results arrive one by one, at most three
// requests are in flight, each library gets one retry of its own, and every request runs at a
// lower priority than the chosen library's so that its answer is never kept waiting.
class NearbyCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant job READ jobValue NOTIFY jobChanged)
    Q_PROPERTY(QVariantList libraries READ libraryValues NOTIFY jobChanged)

public:
    static constexpr qsizetype maxLibraries = 8;
    static constexpr qsizetype maxInFlight = 3;

    NearbyCheck(Backend backend, Timing timing, QObject *parent = nullptr);

    // Favourites first (in the selector's order: by recency, then by name), then the other
    // recent libraries, most recent first; only listed libraries, never the chosen one, at most
    // eight.
    static QList<Library> chooseLibraries(const QList<Library> &libraries, const QSet<QString> &favoriteCodes,
                                          const QStringList &recentCodes, const QString &chosenCode);
    // With the reader's place known: the favourites as above, then the nearest libraries within
    // 30 km (or in the reader's district), at most eight in all.
    static QList<Library> chooseLibraries(const QList<Library> &libraries, const QSet<QString> &favoriteCodes,
                                          const QStringList &recentCodes, const QString &chosenCode,
                                          const lendwise::places::ReaderPlace &place);
    // Counts per outcome: held with a copy available, held with none, not held, failed (an error
    // text, or a library that could not be asked), anything else unknown.
    static JobStats countOutcomes(const QList<LibraryResult> &results);

    // Ends any running check and starts one for `book` at `targets`. Its requests wait until
    // release() says the chosen library's check has answered, or for Timing::nearbyHold at most,
    // so that they never compete with that answer; the job is published when they leave. With
    // no targets the job is published finished and empty, so that views can tell "nothing to
    // check" from "not started".
    void start(const Book &book, const QList<Library> &targets);
    // The chosen library's check has answered: a waiting check starts now.
    void release();
    // Ends the running check; answers that arrive later change nothing. The job goes away.
    void stop();

    // The job of the running or last check, none when stopped.
    const std::optional<JobStatus> &job() const { return m_job; }
    // The libraries of that job, in the order they are checked.
    const QList<Library> &libraries() const { return m_libraries; }

    QVariant jobValue() const;
    QVariantList libraryValues() const { return toVariantList(m_libraries); }

Q_SIGNALS:
    void jobChanged();

private:
    void launch();
    QCoro::Task<> runWorker(Book book, QUuid token, CancelToken cancel);
    void record(const LibraryResult &result);

    Backend m_backend;
    Timing m_timing;
    std::optional<JobStatus> m_job;
    QList<Library> m_libraries;
    qsizetype m_next = 0;
    std::optional<QUuid> m_token;
    std::optional<TaskHandle> m_task;
    std::optional<Book> m_waitingBook; // set while a started check waits for release()
    QTimer m_hold;
};
