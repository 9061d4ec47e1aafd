#pragma once

#include "providers/remotefields.h"

#include "providers/holdingsmapping.h"
#include "providers/holdingsprovider.h"
#include "providers/marcrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the web catalogues answer, read into records and copies. Each reader takes the
// answer's bytes as they came (already capped) and trusts nothing in them.
namespace lendwise::service::web {

struct ParseError
{
    FailureKind kind = FailureKind::Record;
    QString detail;
};

struct Record
{
    QString id; // the catalogue's own record id
    MarcBibliographic facts;
};

struct Search
{
    QList<Record> records;
    qint64 total = 0;
};

// Which copies a library entry shows: all, or those of the listed branch codes or names.
struct BranchFilter
{
    QStringList branches;
    bool keeps(const QString &code, const QString &name) const;
};

// A remote text made safe to show and store (remote::cleanText).
QString remoteText(const QString &text, qsizetype cap = remote::kMaxShort);
// The copy checked as every provider's are (remote::cleanCopy).
RemoteCopy checkedCopy(RemoteCopy copy);
// At most this many copies are read from one answer, a bound on memory; past one page
// they are counted, not listed (remote::capCopies).
constexpr qsizetype kMaxCopies = 10 * remote::kMaxCopiesPerPage;

// Dates: epoch milliseconds and "YYYYMMDD" in China time (UTC+8), or the first
// "YYYY-MM-DD" (also "YYYY/MM/DD", "YYYY.MM.DD") in a status text. Empty when none.
QString chinaDateFromEpochMs(qint64 ms);
QString dateFromCompact(const QString &yyyymmdd);
QString dateInText(const QString &text);

// An HTML page that asks a person to prove they are one (Interlib's "opac验证" slide,
// 汇文's securitycam cookie script, a captcha).
bool isVerificationPage(const QByteArray &body);
// The body looks like HTML rather than JSON.
bool looksLikeHtml(const QByteArray &body);

// 图创 Interlib
std::optional<Search> interlibSolrSearch(const QByteArray &body, ParseError *error);
std::optional<Search> interlibHtmlSearch(const QByteArray &body, ParseError *error);
std::optional<QList<RemoteCopy>> interlibHoldings(const QByteArray &body, const BranchFilter &filter,
                                                  ParseError *error);

// 汇文 Libsys
struct LibsysTab
{
    QString code, name;
    QString holdingsPath; // relative, exactly as the page gives it
};
QString libsysIsbnQuery(const QString &isbn); // "9*7*8*…"
std::optional<Search> libsysSearch(const QByteArray &body, ParseError *error);
std::optional<QList<LibsysTab>> libsysDetail(const QByteArray &body, ParseError *error);
std::optional<QList<RemoteCopy>> libsysHoldings(const QByteArray &body, const QString &libraryName,
                                                ParseError *error);

// ILAS / UILAS
std::optional<Search> ilasSearch(const QByteArray &body, ParseError *error);
std::optional<QList<RemoteCopy>> ilasHoldings(const QByteArray &body, const BranchFilter &filter, ParseError *error);

// 图星 LibStar Find
std::optional<Search> libstarSearch(const QByteArray &body, ParseError *error);
std::optional<QList<RemoteCopy>> libstarHoldings(const QByteArray &body, const BranchFilter &filter,
                                                 ParseError *error);

// 图创 tcc-opac: every answer carries a body code; these read it first.
enum class TccCode { Ok, TokenExpired, Verification, Other };
TccCode tccCode(const QByteArray &body, int *code);
std::optional<QString> tccToken(const QByteArray &body, ParseError *error);
std::optional<Search> tccSearch(const QByteArray &body, ParseError *error);
std::optional<QList<RemoteCopy>> tccHoldings(const QByteArray &body, const BranchFilter &filter, ParseError *error);

} // namespace lendwise::service::web
