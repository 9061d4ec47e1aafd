#include "tasks.h"

#include <QCoreApplication>
#include <QCoroTimer>

using namespace Qt::StringLiterals;

CancelledError::CancelledError()
    : LendwiseError(QCoreApplication::translate("Tasks", "操作已取消"))
{
}

CancelToken CancelToken::create()
{
    CancelToken token;
    token.m_state = std::make_shared<CancelSignal>();
    return token;
}

void CancelToken::cancel() const
{
    if (!m_state || m_state->cancelled)
        return;
    m_state->cancelled = true;
    Q_EMIT m_state->triggered();
}

QMetaObject::Connection CancelToken::onCancel(QObject *context, std::function<void()> action) const
{
    if (!m_state)
        return {};
    if (m_state->cancelled) {
        action();
        return {};
    }
    return QObject::connect(m_state.get(), &CancelSignal::triggered, context, std::move(action),
                            Qt::SingleShotConnection);
}

void CancelToken::check() const
{
    if (isCancelled())
        throw CancelledError();
}

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    // Keep the shared state alive for the whole wait, whatever happens to the caller's copy.
    if (token.isCancelled())
        co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; every wait of the application is a minimum.
    timer.setTimerType(Qt::PreciseTimer);
    bool interrupted = false;
    QObject guard;
    token.onCancel(&guard, [&] {
        interrupted = true;
        timer.start(0);
    });
    timer.start(duration);
    // Awaiting the timer itself, not its private timeout signal (which UBSan flags).
    co_await timer;
    co_return !interrupted;
}

QCoro::Task<> yieldToEventLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
