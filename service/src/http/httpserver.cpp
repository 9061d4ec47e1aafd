#include "http/httpserver.h"

#include "http/http2.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Read no further ahead of the request being answered than this; the peer's own
// sending then stalls in TCP instead of filling our memory.
constexpr qsizetype kMaxBufferedInput = 256 * 1024;
// Answers waiting for a slow reader before the next pipelined request is taken.
constexpr qint64 kMaxBufferedOutput = 1024 * 1024;
// After refusing a body, what we read and drop so that the refusal reaches the client
// instead of being lost to a reset.
constexpr qint64 kMaxDrainBytes = 16 * 1024 * 1024;
constexpr int kDrainMilliseconds = 5000;
// Access-log lines a loop gathers before writing them even though it is still busy.
constexpr qsizetype kLogBufferBytes = 64 * 1024;
// From this size on an answer's body is written apart from its head: one more TLS record
// or segment costs less than copying the body.
constexpr qsizetype kSeparateBodyBytes = 16 * 1024;

class Listener final : public QTcpServer
{
public:
    explicit Listener(std::function<void(qintptr)> accept, QObject *parent)
        : QTcpServer(parent)
        , m_accept(std::move(accept))
    {
    }

protected:
    // Every socket is taken at once, so Qt's pending-connection cap never pauses accepting.
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

} // namespace

class HttpConnection;

// One of the threads that own connections: their sockets, TLS, parsing and answers.
// Requests go to the server's handler from here; answers come back through HttpReply.
class EventLoop final : public QObject
{
public:
    explicit EventLoop(HttpServer *server)
        : m_server(server)
    {
    }

    // On this loop's thread.
    void adopt(qintptr descriptor, quint64 id);
    void deliver(quint64 id, qint32 stream, HttpResponse response);
    void closeAll();
    void abortAll();
    // `stream`: the HTTP/2 stream, 0 on HTTP/1.1.
    void dispatch(HttpConnection *connection, qint32 stream, HttpRequest request);
    void removed(HttpConnection *connection);
    // From any thread.
    void post(quint64 id, qint32 stream, HttpResponse response);
    bool logging() const { return m_server->m_accessLog != nullptr; }
    void log(const QByteArray &line);
    ~EventLoop() override { flushLog(); }

private:
    void drainInbox();
    void drainLocal();
    void flushLog();
    void passEnded();

    HttpServer *m_server;
    QHash<quint64, HttpConnection *> m_connections;
    // Answers made on this thread while another is being delivered: taken in turn by the
    // outermost delivery, so that pipelined requests answered at once do not nest.
    struct Answer
    {
        quint64 connection;
        qint32 stream;
        HttpResponse response;
    };
    std::deque<Answer> m_local;
    bool m_delivering = false;
    // Answers from other threads, taken in one pass per wake-up.
    std::mutex m_inboxLock;
    std::vector<Answer> m_inbox;
    QByteArray m_logBuffer;
    bool m_hooked = false;
};

namespace {
// Passes of the calling thread's event loop, from 1; 0 on a thread that is no loop's.
thread_local quint64 t_loopPass = 0;
} // namespace

quint64 HttpServer::loopPass()
{
    return t_loopPass;
}

class HttpConnection final : public QObject
{
public:
    HttpConnection(EventLoop *loop, quint64 id, QTcpSocket *socket, const HttpLimits &limits, bool tls)
        : QObject(loop)
        , m_loop(loop)
        , m_id(id)
        , m_socket(socket)
        , m_limits(limits)
        , m_parser(limits.maxBodyBytes)
    {
        socket->setParent(this);
        socket->setReadBufferSize(kMaxBufferedInput);
        m_peer = socket->peerAddress();
        m_timer.setSingleShot(true);
        m_clockBase.start();
        connect(&m_timer, &QTimer::timeout, this, &HttpConnection::timerFired);
        connect(socket, &QIODevice::readyRead, this, &HttpConnection::readable);
        connect(socket, &QIODevice::bytesWritten, this, &HttpConnection::written);
        connect(socket, &QAbstractSocket::disconnected, this, &HttpConnection::gone);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { gone(); });
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(socket);
            connect(ssl, &QSslSocket::encrypted, this, [this, ssl] {
                m_established = true;
                if (ssl->sslConfiguration().nextNegotiatedProtocol() == QSslConfiguration::ALPNProtocolHTTP2)
                    m_h2 = std::make_unique<Http2Session>(m_limits.maxBodyBytes, [this](qint32 stream, HttpRequest r) {
                        startStream(stream, std::move(r));
                    });
                arm(m_limits.head);
                readable();
            });
            arm(m_limits.handshake);
            ssl->startServerEncryption();
        } else {
            m_established = true;
            arm(m_limits.head);
        }
    }

    quint64 id() const { return m_id; }
    QHostAddress peer() const { return m_peer; }
    bool busy() const { return m_busy; }

    void respond(qint32 stream, HttpResponse response)
    {
        if (m_h2) {
            respondHttp2(stream, std::move(response));
            return;
        }
        if (!m_busy || m_gone)
            return;
        m_busy = false;
        const bool keepAlive = m_keepAlive && !m_closeRequested;
        if (m_head || response.body.size() < kSeparateBodyBytes) {
            m_socket->write(response.serialise(keepAlive, m_head));
        } else {
            // The socket keeps a large body as it is instead of copying it behind the head.
            m_socket->write(response.head(keepAlive));
            m_socket->write(response.body);
        }
        // Out now rather than from the next pass of the event loop: head and body leave
        // together, and TLS encrypts without waiting for a queued flush.
        m_socket->flush();
        if (m_loop->logging())
            m_loop->log(m_method + ' ' + m_logged + ' ' + QByteArray::number(response.status) + ' '
                        + QByteArray::number(double(m_clock.nsecsElapsed()) / 1e6, 'f', 1) + " ms\n");
        if (!keepAlive) {
            closeGracefully();
            return;
        }
        arm(m_limits.idle);
        if (m_socket->bytesToWrite() <= kMaxBufferedOutput)
            process();
    }

    // Closes once the answer in flight, if any, has gone out.
    void requestClose()
    {
        m_closeRequested = true;
        if (!m_established) {
            abortNow();
        } else if (m_h2) {
            m_h2->goAway();
            flushHttp2();
            if (m_h2->openStreams() == 0)
                closeGracefully();
        } else if (!m_busy) {
            closeGracefully();
        }
    }

    void abortNow()
    {
        if (m_gone)
            return;
        m_socket->abort();
        gone();
    }

private:
    // Every request moves the deadline, often more than once; restarting a timer each time
    // costs more than the rest of a small answer. So the deadline is a time, and the timer
    // is only restarted when it would fire too late; firing early, it waits again for
    // whatever is left.
    void arm(std::chrono::milliseconds interval)
    {
        const qint64 now = m_clockBase.elapsed();
        m_deadline = now + interval.count();
        if (!m_timer.isActive() || m_timerDue > m_deadline) {
            m_timer.start(interval);
            m_timerDue = m_deadline;
        }
    }
    void disarm() { m_deadline = kNoDeadline; }
    void timerFired()
    {
        if (m_deadline == kNoDeadline)
            return;
        const qint64 left = m_deadline - m_clockBase.elapsed();
        if (left > 0) {
            m_timer.start(std::chrono::milliseconds(left));
            m_timerDue = m_deadline;
            return;
        }
        m_deadline = kNoDeadline;
        expired();
    }

    void readable()
    {
        if (m_gone || !m_established)
            return;
        if (m_draining) {
            m_drained += m_socket->skip(m_socket->bytesAvailable());
            if (m_drained > kMaxDrainBytes)
                abortNow();
            return;
        }
        if (m_h2) {
            receiveHttp2();
            return;
        }
        if (m_busy || m_closing)
            return;
        process();
    }

    // HTTP/2: every stream a request; answers in any order; the deadlines are the stalled
    // streams' and, with nothing open, the connection's.
    void receiveHttp2()
    {
        if (m_closing || m_gone || m_socket->bytesToWrite() > kMaxBufferedOutput)
            return; // read on once the peer has read what we sent
        const QByteArray bytes = m_socket->read(kMaxBufferedInput);
        if (bytes.isEmpty())
            return;
        m_h2->setNow(m_clockBase.elapsed());
        m_inReceive = true;
        const bool fine = m_h2->receive(bytes);
        m_inReceive = false;
        flushHttp2();
        if (!fine) {
            closeGracefully();
            return;
        }
        if (m_h2->receiving()) {
            // A request's head without its body: clients (Qt's among them) write the body
            // once the head is acknowledged, so acknowledge now, not after the 40 ms that
            // a delayed ACK would wait.
            const int one = 1;
            ::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        armHttp2();
        if (m_socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &HttpConnection::readable, Qt::QueuedConnection);
    }

    void startStream(qint32 stream, HttpRequest request)
    {
        ++m_h2Requests;
        if (m_loop->logging()) {
            QElapsedTimer clock;
            clock.start();
            m_h2Log.insert(stream, {request.method.left(16), request.loggedTarget().left(200), clock});
        }
        m_loop->dispatch(this, stream, std::move(request));
    }

    void respondHttp2(qint32 stream, HttpResponse response)
    {
        if (m_gone)
            return;
        m_h2->respond(stream, response);
        if (m_loop->logging()) {
            const auto entry = m_h2Log.take(stream);
            m_loop->log(entry.method + ' ' + entry.target + ' ' + QByteArray::number(response.status) + ' '
                        + QByteArray::number(double(entry.clock.nsecsElapsed()) / 1e6, 'f', 1) + " ms\n");
        }
        if (m_inReceive)
            return; // written when the bytes in hand have been taken
        flushHttp2();
        armHttp2();
    }

    void flushHttp2()
    {
        const QByteArray out = m_h2->pending();
        if (!out.isEmpty()) {
            m_socket->write(out);
            m_socket->flush();
        }
        if (!m_closing && (m_h2->finished() || (m_closeRequested && m_h2->openStreams() == 0)))
            closeGracefully();
    }

    void armHttp2()
    {
        if (m_closing)
            return;
        const qint64 now = m_clockBase.elapsed();
        if (const auto oldest = m_h2->oldestIncomplete()) {
            arm(std::chrono::milliseconds(std::max<qint64>(1, *oldest + m_limits.body.count() - now)));
            return;
        }
        if (m_h2->openStreams() > 0) {
            disarm(); // answers being made
            return;
        }
        arm(m_h2Requests == 0 ? m_limits.head : m_limits.idle);
    }

    void written(qint64)
    {
        if (m_gone)
            return;
        if (m_h2) {
            if (!m_closing && m_socket->bytesToWrite() <= kMaxBufferedOutput && m_socket->bytesAvailable() > 0)
                receiveHttp2();
            return;
        }
        if (!m_busy && !m_closing && !m_parser.started())
            arm(m_limits.idle);
        if (!m_busy && !m_closing && m_socket->bytesToWrite() <= kMaxBufferedOutput)
            process();
    }

    void process()
    {
        while (!m_busy && !m_closing && !m_gone) {
            if (m_in.size() < kMaxBufferedInput && m_socket->bytesAvailable() > 0)
                m_in += m_socket->read(kMaxBufferedInput - m_in.size());
            const bool wasStarted = m_parser.started();
            const auto wasState = m_parser.state();
            switch (m_parser.feed(m_in)) {
            case RequestParser::State::NeedMore:
                // The head's deadline runs from its first byte and is not renewed by more.
                if (m_parser.started() && !wasStarted)
                    arm(m_limits.head);
                if (m_in.isEmpty() && m_socket->bytesAvailable() > 0)
                    continue;
                return;
            case RequestParser::State::HeadDone:
                if (wasState != RequestParser::State::HeadDone)
                    arm(m_limits.body);
                if (m_in.isEmpty() && m_socket->bytesAvailable() > 0)
                    continue;
                return;
            case RequestParser::State::Failed:
                refuse(m_parser.failure());
                return;
            case RequestParser::State::Complete:
                start(m_parser.take());
                return;
            }
        }
    }

    void start(HttpRequest request)
    {
        disarm();
        m_busy = true;
        if (m_loop->logging()) {
            m_clock.start();
            m_method = request.method.left(16);
            m_logged = request.loggedTarget().left(200);
        }
        m_head = request.method == "HEAD";
        m_keepAlive = request.keepAlive;
        m_loop->dispatch(this, 0, std::move(request));
    }

    void refuse(const HttpResponse &response)
    {
        m_socket->write(response.serialise(false, false));
        if (m_loop->logging())
            m_loop->log("- - " + QByteArray::number(response.status) + " 0.0 ms\n");
        m_in.clear();
        if (response.status == 413) {
            // Read what the client still sends, so that it gets to read our answer.
            m_closing = true;
            m_draining = true;
            arm(std::chrono::milliseconds(kDrainMilliseconds));
            readable();
            return;
        }
        closeGracefully();
    }

    void closeGracefully()
    {
        m_closing = true;
        arm(m_limits.idle);
        m_socket->disconnectFromHost();
    }

    void expired()
    {
        if (m_gone)
            return;
        if (m_h2 && !m_closing) {
            if (m_h2->receiving()) {
                // Too slow: those streams are answered 408 and reset; the others go on.
                m_h2->resetStalled(m_clockBase.elapsed() - m_limits.body.count() + 1);
                flushHttp2();
                armHttp2();
                return;
            }
            m_h2->goAway();
            flushHttp2();
            closeGracefully();
            return;
        }
        if (m_established && !m_busy && !m_closing && m_parser.started()) {
            // Too slow: say so, then close.
            const HttpResponse timeout = errorResponse(408, u"请求发送超时"_s);
            m_socket->write(timeout.serialise(false, false));
            m_closing = true;
            m_socket->disconnectFromHost();
            QTimer::singleShot(1000, this, [this] { abortNow(); });
            return;
        }
        abortNow();
    }

    void gone()
    {
        if (m_gone)
            return;
        m_gone = true;
        disarm();
        m_timer.stop();
        m_loop->removed(this);
        deleteLater();
    }

    EventLoop *m_loop;
    quint64 m_id;
    QTcpSocket *m_socket;
    HttpLimits m_limits;
    RequestParser m_parser;
    QHostAddress m_peer;
    static constexpr qint64 kNoDeadline = std::numeric_limits<qint64>::max();
    QTimer m_timer;
    QElapsedTimer m_clockBase; // the deadlines' clock
    qint64 m_deadline = kNoDeadline; // on m_clockBase
    qint64 m_timerDue = kNoDeadline; // when m_timer fires, if it runs
    QByteArray m_in;
    QElapsedTimer m_clock;
    QByteArray m_method, m_logged;
    qint64 m_drained = 0;
    bool m_established = false;
    bool m_busy = false;
    bool m_head = false;
    bool m_keepAlive = true;
    bool m_closeRequested = false;
    bool m_closing = false;
    bool m_draining = false;
    bool m_gone = false;
    std::unique_ptr<Http2Session> m_h2; // HTTP/2, when ALPN chose it
    bool m_inReceive = false;
    qint64 m_h2Requests = 0;
    struct Logged
    {
        QByteArray method, target;
        QElapsedTimer clock;
    };
    QHash<qint32, Logged> m_h2Log;
};

void HttpReply::send(HttpResponse response) const
{
    m_loop->post(m_connection, m_stream, std::move(response));
}

std::shared_ptr<AccessLog> AccessLog::open(const QString &where, QString *error)
{
    if (where == u"-")
        return std::shared_ptr<AccessLog>(new AccessLog(STDERR_FILENO, false));
    const int fd = ::open(QFile::encodeName(where).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) {
        *error = u"cannot open the access log "_s + where + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::shared_ptr<AccessLog>(new AccessLog(fd, true));
}

AccessLog::~AccessLog()
{
    if (m_owned)
        ::close(m_fd);
}

void AccessLog::write(const QByteArray &lines) const
{
    // Appended whole lines; a log that cannot take them loses them rather than stall a loop.
    qsizetype done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(m_fd, lines.constData() + done, size_t(lines.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void EventLoop::post(quint64 id, qint32 stream, HttpResponse response)
{
    if (QThread::currentThread() == thread()) {
        m_local.push_back({id, stream, std::move(response)});
        drainLocal();
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_inboxLock);
        wake = m_inbox.empty();
        m_inbox.push_back({id, stream, std::move(response)});
    }
    if (wake)
        QMetaObject::invokeMethod(this, &EventLoop::drainInbox, Qt::QueuedConnection);
}

void EventLoop::drainLocal()
{
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_local.empty()) {
        Answer answer = std::move(m_local.front());
        m_local.pop_front();
        deliver(answer.connection, answer.stream, std::move(answer.response));
    }
    m_delivering = false;
}

void EventLoop::drainInbox()
{
    std::vector<Answer> taken;
    {
        std::lock_guard lock(m_inboxLock);
        taken.swap(m_inbox);
    }
    for (Answer &answer : taken)
        m_local.push_back(std::move(answer));
    drainLocal();
}

void EventLoop::log(const QByteArray &line)
{
    m_logBuffer += line;
    if (m_logBuffer.size() >= kLogBufferBytes)
        flushLog();
}

void EventLoop::passEnded()
{
    ++t_loopPass;
    flushLog();
}

void EventLoop::flushLog()
{
    if (m_logBuffer.isEmpty() || !m_server->m_accessLog)
        return;
    m_server->m_accessLog->write(m_logBuffer);
    m_logBuffer.clear();
}

void EventLoop::adopt(qintptr descriptor, quint64 id)
{
    if (!m_hooked) {
        // Before the loop waits for more input: a pass has ended, and its log lines go out.
        m_hooked = true;
        t_loopPass = 1;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &EventLoop::passEnded);
    }
    QTcpSocket *socket = m_server->isTls() ? new QSslSocket : new QTcpSocket;
    if (m_server->isTls())
        static_cast<QSslSocket *>(socket)->setSslConfiguration(*m_server->m_tls);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        QMetaObject::invokeMethod(m_server, [server = m_server, id] { server->released(id); }, Qt::QueuedConnection);
        return;
    }
    auto *connection = new HttpConnection(this, id, socket, m_server->m_limits, m_server->isTls());
    m_connections.insert(id, connection);
}

void EventLoop::deliver(quint64 id, qint32 stream, HttpResponse response)
{
    if (HttpConnection *c = m_connections.value(id))
        c->respond(stream, std::move(response));
}

void EventLoop::closeAll()
{
    const auto all = m_connections.values();
    for (HttpConnection *c : all)
        c->requestClose();
}

void EventLoop::abortAll()
{
    const auto all = m_connections.values();
    for (HttpConnection *c : all)
        c->abortNow();
}

void EventLoop::dispatch(HttpConnection *connection, qint32 stream, HttpRequest request)
{
    HttpReply reply;
    reply.m_loop = this;
    reply.m_connection = connection->id();
    reply.m_stream = stream;
    m_server->m_handler(std::move(request), reply);
}

void EventLoop::removed(HttpConnection *connection)
{
    m_connections.remove(connection->id());
    QMetaObject::invokeMethod(m_server, [server = m_server, id = connection->id()] { server->released(id); },
                              Qt::QueuedConnection);
}

HttpServer::HttpServer(Handler handler, std::optional<QSslConfiguration> tls, HttpLimits limits, int loops,
                       QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_tls(std::move(tls))
    , m_limits(limits)
{
    // HTTP/2 for clients that offer it (the application's does): one connection for a
    // page's checks and covers. HTTP/1.1 for the rest.
    if (m_tls)
        m_tls->setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    auto *listener = new Listener([this](qintptr fd) { accept(fd); }, this);
    // Out of descriptors: Qt pauses accepting for good; try again shortly instead.
    connect(listener, &QTcpServer::acceptError, this, [listener](QAbstractSocket::SocketError) {
        listener->pauseAccepting();
        QTimer::singleShot(200, listener, [listener] { listener->resumeAccepting(); });
    });
    // Many clients connecting at once: Qt's backlog of 50 would drop their SYNs and make
    // them retry a second later.
    listener->setListenBacklogSize(1024);
    m_listener = listener;
    if (loops <= 0)
        loops = std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < loops; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(u"http-"_s + QString::number(i));
        auto *loop = new EventLoop(this);
        loop->moveToThread(thread.get());
        thread->start();
        m_loops.push_back({std::move(thread), loop});
    }
}

HttpServer::~HttpServer()
{
    // Each loop goes on its own thread, its connections and sockets with it.
    for (Loop &l : m_loops) {
        QMetaObject::invokeMethod(l.loop, [loop = l.loop] { delete loop; }, Qt::BlockingQueuedConnection);
        l.thread->quit();
        l.thread->wait();
    }
}


bool HttpServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_listener->listen(address, port))
        return true;
    *error = u"cannot listen on "_s + address.toString() + u':' + QString::number(port) + u": "_s
        + m_listener->errorString();
    return false;
}

bool HttpServer::adopt(qintptr descriptor, QString *error)
{
    if (m_listener->setSocketDescriptor(descriptor))
        return true;
    *error = u"cannot use the socket handed over by systemd: "_s + m_listener->errorString();
    return false;
}

QHostAddress HttpServer::serverAddress() const
{
    return m_listener->serverAddress();
}

quint16 HttpServer::serverPort() const
{
    return m_listener->serverPort();
}

void HttpServer::refused(const QHostAddress &peer, const char *why)
{
    ++m_refusedSinceLog;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastRefusalLog < 1000)
        return;
    std::fprintf(stderr, "lendwise-server: refused %lld connection(s), latest from %s: %s\n",
                 static_cast<long long>(m_refusedSinceLog), qPrintable(peer.toString()), why);
    m_refusedSinceLog = 0;
    m_lastRefusalLog = now;
}

void HttpServer::accept(qintptr descriptor)
{
    const int one = 1;
    // One write per answer already; without Nagle it also leaves at once.
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    QHostAddress peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) == 0)
        peer.setAddress(reinterpret_cast<const sockaddr *>(&address));
    if (peer.protocol() == QAbstractSocket::IPv6Protocol) {
        // An IPv4 client on a dual-stack socket counts as its IPv4 address.
        bool mapped = false;
        const quint32 v4 = peer.toIPv4Address(&mapped);
        if (mapped)
            peer.setAddress(v4);
    }
    const char *why = nullptr;
    if (m_closing)
        why = "shutting down";
    else if (m_peers.size() >= m_limits.maxConnections)
        why = "too many connections";
    else if (m_perPeer.value(peer) >= m_limits.maxConnectionsPerPeer)
        why = "too many connections from this address";
    if (why) {
        refused(peer, why);
        if (!m_tls) {
            // Plain HTTP can say why; over TLS that would cost the handshake we refuse to do.
            const QByteArray busy = errorResponse(503, u"服务器繁忙，请稍后再试"_s).serialise(false, false);
            [[maybe_unused]] const auto n = ::send(int(descriptor), busy.constData(), size_t(busy.size()), MSG_DONTWAIT);
        }
        ::close(int(descriptor));
        return;
    }
    const quint64 id = m_nextId++;
    m_peers.insert(id, peer);
    ++m_perPeer[peer];
    // Spread over the loops in turn.
    EventLoop *loop = m_loops[std::size_t(id % m_loops.size())].loop;
    QMetaObject::invokeMethod(loop, [loop, descriptor, id] { loop->adopt(descriptor, id); }, Qt::QueuedConnection);
}

void HttpServer::released(quint64 id)
{
    const auto found = m_peers.find(id);
    if (found == m_peers.end())
        return;
    auto it = m_perPeer.find(found.value());
    if (it != m_perPeer.end() && --it.value() <= 0)
        m_perPeer.erase(it);
    m_peers.erase(found);
    if (m_closing && m_peers.isEmpty())
        QMetaObject::invokeMethod(this, &HttpServer::finishShutdown, Qt::QueuedConnection);
}

void HttpServer::shutdown(std::chrono::milliseconds grace, std::function<void()> done)
{
    m_closing = true;
    m_shutdownDone = std::move(done);
    m_listener->close();
    if (m_peers.isEmpty()) {
        QMetaObject::invokeMethod(this, &HttpServer::finishShutdown, Qt::QueuedConnection);
        return;
    }
    for (const Loop &l : m_loops)
        QMetaObject::invokeMethod(l.loop, [loop = l.loop] { loop->closeAll(); }, Qt::QueuedConnection);
    QTimer::singleShot(grace, this, [this] {
        for (const Loop &l : m_loops)
            QMetaObject::invokeMethod(l.loop, [loop = l.loop] { loop->abortAll(); }, Qt::QueuedConnection);
    });
}

void HttpServer::finishShutdown()
{
    if (auto done = std::exchange(m_shutdownDone, nullptr))
        done();
}

} // namespace lendwise::service
