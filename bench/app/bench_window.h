// What the benchmarks that drive the real window in-process share: an event-loop wait, a search
// of the visual tree and a watch on the frames the window paints.
#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace benchapp {

// Runs the event loop until `done` holds, checking every millisecond. Unlike QTest::qWaitFor,
// which sleeps between event batches, the loop itself waits, so nothing measured is delayed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10'000);

void pause(int ms);

// The first item, breadth first from `root`, that `match` accepts.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match);
QQuickItem *findNamed(QQuickItem *root, const QString &objectName);

// Visible (with every ancestor), with a size, and at least partly inside the window.
bool onScreen(const QQuickItem *item, const QQuickWindow *window);

// The time of the first swapped frame whose synchronisation saw `shown()` true. Both signals
// may come from a render thread, so the state is atomic and `shown()` runs while the GUI
// thread is blocked in the sync.
class FrameWatch
{
public:
    FrameWatch(QQuickWindow *window, const QElapsedTimer *clock);
    ~FrameWatch();
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;

    void arm(std::function<bool()> shown);

    // Nanoseconds on the shared clock, or nothing by the time-out.
    std::optional<qint64> wait();

private:
    const QElapsedTimer *m_clock;
    QMetaObject::Connection m_synchronized;
    QMetaObject::Connection m_swapped;
    std::function<bool()> m_shown;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<qint64> m_swappedNs{-1};
};

} // namespace benchapp
