#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;
struct ZOOM_connection_p;
struct ZOOM_resultset_p;
struct ZOOM_record_p;

namespace lendwise::service {

// How to reach one Z39.50 or SRU target through ZOOM.
struct ZoomTarget
{
    QString address; // "host:port/database" or "http://host:port/path"
    bool sru = false;
    QString sruVersion; // SRU only
    QByteArray syntax; // preferredRecordSyntax (Z39.50) or recordSchema (SRU)
    QByteArray elementSet;
    QByteArray queryCharset; // rpnCharset, Z39.50 only
    QByteArray recordCharset; // records are converted from this to UTF-8
    QString user, password;
    int timeoutMs = 8000;
    int maxRecords = 10;
};

// ZoomRecord::error of a record refused for its size before it was decoded.
constexpr int kRecordTooLarge = -1;

struct ZoomRecord
{
    QByteArray xml; // MARCXML or OPACXML, UTF-8; filled by decodeRecords()
    QByteArray render; // the readable line form, UTF-8 (for probe)
    int error = 0; // a surrogate diagnostic for this record
    QString errorText;
    // The record as received, until decodeRecords() turns it into `xml` and `render`.
    std::shared_ptr<ZOOM_record_p> received;
};

struct ZoomResult
{
    int error = 0; // ZOOM error code; 0 when the search succeeded
    QString errorText, addinfo, diagset;
    qint64 hits = 0;
    QList<ZoomRecord> records;
    bool reused = false; // the search went over a connection kept from an earlier one
    QByteArray recordCharset; // what the records are converted from
};

// Decodes the records received (ISO2709 or XML) into UTF-8 MARCXML or OPACXML and their
// line form. Touches no connection: runs on any thread, so that a large answer is decoded
// off the event loop.
void decodeRecords(ZoomResult &result);

// One ZOOM connection in async mode, driven by the Qt event loop: socket notifiers for
// whatever ZOOM waits on and one deadline per search. The connection stays open between
// searches; nothing here ever calls a ZOOM function that blocks.
class ZoomSession : public QObject
{
public:
    explicit ZoomSession(ZoomTarget target, QObject *parent = nullptr);
    ~ZoomSession() override;

    bool busy() const { return bool(m_done); }
    // `query` is PQF for Z39.50 and CQL for SRU. `done` runs from the event loop.
    void search(const QByteArray &query, std::function<void(ZoomResult)> done);

private:
    void open();
    void close();
    void pump();
    void arm(int fd, int mask);
    void finish(ZoomResult result);
    void expire();

    ZoomTarget m_target;
    ZOOM_connection_p *m_connection = nullptr;
    ZOOM_resultset_p *m_resultset = nullptr;
    std::function<void(ZoomResult)> m_done;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_read, m_write;
    QTimer m_deadline;
    bool m_used = false;
    bool m_reused = false;
};

} // namespace lendwise::service
