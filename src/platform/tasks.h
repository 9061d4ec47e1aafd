#pragma once

#include "records/error.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// The error a task ends with when its caller cancelled it.
class CancelledError : public LendwiseError
{
public:
    CancelledError();
};

class CancelSignal : public QObject
{
    Q_OBJECT
public:
    bool cancelled = false;
Q_SIGNALS:
    void triggered();
};

// Cancellation flag shared between a task and whoever holds its handle. Cancelling only
// sets the flag (and tells pending requests and waits); the task itself tests it where it
// must. A default-constructed token is never cancelled.
class CancelToken
{
public:
    CancelToken() = default;
    static CancelToken create();

    bool isCancelled() const { return m_state && m_state->cancelled; }
    void cancel() const;

    // Calls `action` once when cancelled (at once when cancelled already), while `context` lives.
    QMetaObject::Connection onCancel(QObject *context, std::function<void()> action) const;

    // Throws CancelledError when cancelled.
    void check() const;

private:
    std::shared_ptr<CancelSignal> m_state;
};

// The handle of a running task: the model keeps one per task kind and cancels by replacing it.
class TaskHandle
{
public:
    TaskHandle() = default;
    explicit TaskHandle(CancelToken token)
        : m_token(std::move(token))
    {
    }

    const CancelToken &token() const { return m_token; }
    void cancel() const { m_token.cancel(); }

private:
    CancelToken m_token;
};

// Waits on the calling thread's event loop, never less than `duration` (a precise timer).
// Returns false when the wait was cut short by cancellation (the caller decides whether that
// matters).
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token = {});

// Lets other queued work of the event loop run before continuing.
QCoro::Task<> yieldToEventLoop();
