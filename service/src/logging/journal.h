#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QStringView>
#include <QtGlobal>

namespace lendwise::service {

// Under systemd, standard output and error go to the journal, which reads a leading "<N>" on
// each line as its syslog priority (sd-daemon(3)): errors <3>, warnings <4>, start-up and other
// information <6>. On a terminal or in a file the lines stay plain.

int journalPriority(QtMsgType type);

// Whether `fd` is the stream JOURNAL_STREAM ("DEVICE:INODE") names.
bool writesToJournal(int fd);

// One line of text as written: the priority prefix when `prefixed`, and a newline.
QByteArray journalLine(QtMsgType type, QStringView text, bool prefixed);

// Routes qDebug/qInfo/qWarning/qCritical to standard error, one prefixed line each.
void installJournalMessageHandler();

// A write-only device over a file descriptor that gives every whole line it is written the
// priority of `type`, for the server's own QTextStream reports.
class JournalStream : public QIODevice
{
public:
    JournalStream(int fd, QtMsgType type);
    ~JournalStream() override;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    void writeLine(QByteArrayView line);

    int m_fd;
    QtMsgType m_type;
    bool m_prefixed;
    QByteArray m_partial;
};

} // namespace lendwise::service
