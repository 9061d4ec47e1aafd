#pragma once

#include "providers/holdingsmapping.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace lendwise::service {

// Where one library's holdings come from. Stored with the library (no secrets: user
// names and passwords live only in the credentials file).
struct HoldingsSource
{
    enum class Kind { Local, Z3950, Sru, Interlib, Libsys, Ilas, LibStar, TccOpac };
    Kind kind = Kind::Local;

    // Z39.50
    QString host;
    int port = 210;
    QString database;
    QString syntax = QStringLiteral("usmarc"); // usmarc, unimarc, opac or xml
    QString elementSet; // optional element set name (e.g. "marcxml" for syntax xml)
    QString queryCharset; // the charset the target expects search terms in, when not UTF-8

    // SRU
    QUrl baseUrl;
    QString sruVersion = QStringLiteral("1.2");
    QString recordSchema = QStringLiteral("marcxml");
    QString isbnIndex = QStringLiteral("bath.isbn");
    QString titleIndex = QStringLiteral("dc.title");
    QString authorIndex = QStringLiteral("dc.creator");

    // Both
    QString recordCharset; // charset of the records when not UTF-8 (gb18030, marc-8, …)
    HoldingsMapping mapping = HoldingsMapping::Koha952;
    QString branch; // keep only the copies of this branch of a shared system
    int timeoutMs = 8000;

    // Web catalogues (Interlib, Libsys, ILAS, LibStar, tcc-opac); baseUrl is their base
    QString search = QStringLiteral("solr"); // Interlib: "solr" (then html when refused) or "html"
    QStringList branches; // Interlib: the branch codes (or names) whose copies this library shows
    QString memberLibrary; // Libsys: the code of one member library's tab
    QString referer; // ILAS, LibStar: the site's own front-end address
    QString groupCode; // LibStar: the tenant
    int minIntervalMs = 1000; // between request starts to the host
    bool tlsLegacy = false; // the host offers only old RSA key exchange: allowed for it alone

    bool remote() const { return kind != Kind::Local; }
    bool web() const { return kind >= Kind::Interlib; }
    // "127.0.0.1:2100/lib" or the SRU or web catalogue's base URL; never carries credentials.
    QString target() const;
};

// Reads and checks a library's "holdings_source" object. Nothing, with the reason in
// `problem`, when a member is missing, of the wrong type or out of range.
std::optional<HoldingsSource> readHoldingsSource(const QJsonObject &object, QString *problem);
// The "type" member of a source kind ("interlib", "tcc-opac", …).
QString holdingsSourceTypeName(HoldingsSource::Kind kind);
// The stored form, read back by readHoldingsSource.
QJsonObject holdingsSourceJson(const HoldingsSource &source);

struct Credentials
{
    QString user, password;
};

// The credentials file: {"LIBRARY-CODE": {"user": "…", "password": "…"}, …}. Nothing,
// with the reason in `problem`, when it cannot be read; the reason never quotes a secret.
std::optional<QHash<QString, Credentials>> readCredentialsFile(const QString &path, QString *problem);

} // namespace lendwise::service
