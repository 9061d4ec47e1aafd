#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real Zebra server (zebrasrv) on a free loopback port, indexed from this folder's
// MARCXML records: database "lib" (MARC21, 952 and 852) and "cnlib" (CNMARC in
// GB18030), Z39.50 and SRU on the same port.
class ZebraServer
{
public:
    ZebraServer() = default;
    ~ZebraServer();

    // `marc21` and `cnmarc`, when given, are MARCXML files indexed instead of this
    // folder's records.
    bool start(const QString &marc21 = {}, const QString &cnmarc = {});
    // Starts on a given port (one that was refused so far).
    bool startOn(quint16 port);
    void stop();
    // Stops the server and starts it again on the same port, dropping every connection.
    bool restart();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // Searches the server has answered so far (its request log), to count upstream requests.
    int searches() const;

private:
    bool index(const QString &marc21, const QString &cnmarc);
    bool serve();
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

// yaz-ztest: answers any search in database "Default" with one OPAC record, and
// "Default?search-delay=S" after S seconds.
class YazTestServer
{
public:
    ~YazTestServer();
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // Connections (sessions) the server has accepted so far.
    int sessions() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

// A loopback port nothing listens on (connections are refused).
quint16 refusedPort();
// Starts `program` with `arguments` and waits until `port` on 127.0.0.1 accepts.
bool startListening(QProcess &process, const QString &program, const QStringList &arguments, quint16 port,
                    QString *error);
quint16 freePort();

// Accepts connections on a loopback port and never answers.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    quint16 port() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
