#include "window/first_frame.h"

void FirstFrame::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_swapped);
    m_window = window;
    // frameSwapped comes from the render thread under the threaded render loop: queued, so that
    // what it starts runs on the GUI thread.
    if (m_window && !m_shown)
        m_swapped = connect(m_window, &QQuickWindow::frameSwapped, this, &FirstFrame::markShown,
                            Qt::QueuedConnection);
    Q_EMIT windowChanged();
}

void FirstFrame::markShown()
{
    disconnect(m_swapped);
    if (m_shown)
        return;
    m_shown = true;
    Q_EMIT shownChanged();
}
