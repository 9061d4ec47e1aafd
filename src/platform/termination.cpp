/*
 * Carries termination signals out of the signal handler and into Qt's event loop. The handler
 * writes the signal's number as one byte to a socket pair; a notifier on the other end reads it
 * and emits the request as an ordinary Qt signal. The writing end is a single process-wide
 * variable, so only one instance can be served at a time.
 */
#include "platform/termination.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t writeFd = -1;

// Only async-signal-safe calls here: the signal's number goes down the pipe.
void onSignal(int signal)
{
    const int fd = writeFd;
    if (fd < 0)
        return;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking on both ends: a full buffer cannot stall the handler, and the read loop ends
    // once it is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        qWarning("cannot watch for termination signals");
        return;
    }
    writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    // Installed last, when the descriptor and notifier are ready for the first signal.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (m_fds[0] < 0)
        return;
    // Default actions return before the descriptors close, so no later signal writes to a closed
    // one.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    writeFd = -1;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void TerminationSignals::readSignal()
{
    unsigned char number = 0;
    // Drains everything waiting, with one emission per byte.
    while (::read(m_fds[0], &number, 1) == 1)
        Q_EMIT requested(number);
}
