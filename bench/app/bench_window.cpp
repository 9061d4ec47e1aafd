/*
 * Times painted frames on top of a polled event loop. arm() sets a condition, the synchronising
 * handler latches the first frame that meets it, and the swap handler stamps the time. wait() runs
 * the loop until that stamp appears or time runs out.
 */
#include "bench_window.h"

#include <QEventLoop>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>

namespace benchapp {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so a condition that came true just as the time-out fired still counts.
    return done();
}

void pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The clock ends the wait; the extra second keeps the time-out from cutting it short.
    waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *candidate = pending.takeFirst();
        if (match(candidate))
            return candidate;
        // Children join the back of the queue, so shallower items are matched first.
        pending.append(candidate->childItems());
    }
    return nullptr;
}

QQuickItem *findNamed(QQuickItem *root, const QString &objectName)
{
    return findItem(root, [&](QQuickItem *item) { return item->objectName() == objectName; });
}

bool onScreen(const QQuickItem *item, const QQuickWindow *window)
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return scene.intersects(QRectF(0, 0, window->width(), window->height()));
}

FrameWatch::FrameWatch(QQuickWindow *window, const QElapsedTimer *clock)
    : m_clock(clock)
{
    // The direct connection runs the check inside the synchronisation itself; a queued one would
    // run later and could see newer state than the frame holds.
    m_synchronized = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [this] {
            if (m_armed.load() && !m_synced.load() && m_shown && m_shown())
                m_synced.store(true);
        },
        Qt::DirectConnection);
    m_swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
            if (m_synced.load() && m_swappedNs.load() < 0)
                m_swappedNs.store(m_clock->nsecsElapsed());
        },
        Qt::DirectConnection);
}

FrameWatch::~FrameWatch()
{
    QObject::disconnect(m_synchronized);
    QObject::disconnect(m_swapped);
}

void FrameWatch::arm(std::function<bool()> shown)
{
    // Disarmed while the condition is replaced. m_synced is cleared before the stamp is reset, or
    // an earlier frame's late swap could pass for the new one.
    m_armed.store(false);
    m_shown = std::move(shown);
    m_synced.store(false);
    m_swappedNs.store(-1);
    m_armed.store(true);
}

std::optional<qint64> FrameWatch::wait()
{
    const bool seen = waitUntil([this] { return m_swappedNs.load() >= 0; });
    m_armed.store(false);
    if (!seen)
        return std::nullopt;
    return m_swappedNs.load();
}

} // namespace benchapp
