/*
 * Writes text to a descriptor line by line, with a priority in front when that descriptor is the
 * journal's stream. Qt's log messages arrive through handleMessage, while bytes written to a
 * JournalStream gather in m_partial until a newline completes a line. Both ways end in writeAll,
 * and both remember the result of the stream test instead of repeating it for each line.
 */
#include "logging/journal.h"

#include <QString>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lendwise::service {

int journalPriority(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtWarningMsg:
        return 4;
    case QtInfoMsg:
        return 6;
    case QtDebugMsg:
        return 7;
    }
    return 6;
}

bool writesToJournal(int fd)
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    if (colon <= 0)
        return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st
    {
    };
    // Both numbers must match, because an inherited JOURNAL_STREAM stays set after the descriptor
    // has been redirected to a file or pipe.
    return deviceOk && inodeOk && ::fstat(fd, &st) == 0 && qulonglong(st.st_dev) == device
        && qulonglong(st.st_ino) == inode;
}

QByteArray journalLine(QtMsgType type, QStringView text, bool prefixed)
{
    QByteArray line;
    if (prefixed)
        line = '<' + QByteArray::number(journalPriority(type)) + '>';
    QByteArray body = text.toUtf8();
    // One message is one journal entry: a line break inside it would start an entry without
    // its priority.
    body.replace('\n', ' ');
    line.append(body);
    line.append('\n');
    return line;
}

namespace {

void writeAll(int fd, QByteArrayView bytes)
{
    // A write may take only part of the bytes; each round offers what is left.
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n <= 0)
            return;
        bytes = bytes.sliced(n);
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const bool prefixed = writesToJournal(STDERR_FILENO);
    writeAll(STDERR_FILENO, journalLine(type, message, prefixed));
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installJournalMessageHandler()
{
    qInstallMessageHandler(handleMessage);
}

JournalStream::JournalStream(int fd, QtMsgType type)
    : m_fd(fd)
    , m_type(type)
    , m_prefixed(writesToJournal(fd))
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

JournalStream::~JournalStream()
{
    // Text that never got its newline is still written, as a last line.
    if (!m_partial.isEmpty())
        writeLine(m_partial);
}

qint64 JournalStream::writeData(const char *data, qint64 size)
{
    m_partial.append(data, size);
    qsizetype end;
    // Writing "a", a newline and "b" puts out the line a and keeps b for the next call.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        writeLine(QByteArrayView(m_partial).first(end));
        m_partial.remove(0, end + 1);
    }
    return size;
}

void JournalStream::writeLine(QByteArrayView line)
{
    QByteArray bytes;
    if (m_prefixed)
        bytes = '<' + QByteArray::number(journalPriority(m_type)) + '>';
    bytes.append(line);
    bytes.append('\n');
    writeAll(m_fd, bytes);
}

} // namespace lendwise::service
