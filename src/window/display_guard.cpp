/*
 * Swaps in a Qt message handler while the GUI starts, queueing ordinary messages and turning a
 * fatal one into a short exit. The saved handler and the queue are file-wide state, so only one
 * guard may be active at a time.
 */
#include "window/display_guard.h"

#include <QCoreApplication>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

QtMessageHandler g_previous = nullptr;
bool g_guarding = false;

struct HeldMessage
{
    QtMsgType type;
    // Copied, since the context's pointer need not outlive the handler call.
    QByteArray category;
    QString text;
};

QList<HeldMessage> &held()
{
    static QList<HeldMessage> messages;
    return messages;
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", DisplayGuard::displayProblem().toLocal8Bit().constData());
        std::fflush(stderr);
        // Skips destructors and exit handlers, so held messages are never printed.
        std::_Exit(DisplayGuard::kExitStatus);
    }
    held().append({type, QByteArray(context.category ? context.category : ""), message});
}

} // namespace

DisplayGuard::DisplayGuard()
{
    g_guarding = true;
    g_previous = qInstallMessageHandler(guardHandler);
}

DisplayGuard::~DisplayGuard()
{
    dismiss();
}

void DisplayGuard::dismiss()
{
    // Makes the destructor harmless after an explicit dismiss().
    if (!std::exchange(g_guarding, false))
        return;
    // Must precede the replay, or guardHandler would queue the messages again.
    qInstallMessageHandler(g_previous);
    const QList<HeldMessage> messages = std::exchange(held(), {});
    for (const HeldMessage &m : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.isEmpty() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

QString DisplayGuard::displayProblem()
{
    return QCoreApplication::translate("DisplayGuard",
                                       "lendwise：无法连接到图形显示（请检查 DISPLAY 或 WAYLAND_DISPLAY），窗口无法打开");
}
