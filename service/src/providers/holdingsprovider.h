#pragma once

#include "providers/holdingsmapping.h"
#include "providers/marcrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace lendwise::service {

// What a reader asked for: the edition as the client and our catalogue know it.
struct HoldingsQuery
{
    QString isbn; // as typed; may be empty, hyphenated, ISBN-10 or 13
    QString title;
    QString author; // from our catalogue when we know the edition
};

struct HoldingsAnswer
{
    bool recordFound = false; // the library has a record for the edition
    QList<RemoteCopy> copies; // the copies the record lists, lost ones too, at most a page of them
    qint64 moreHeld = 0, moreAvailable = 0; // held (and available) copies beyond that page
    std::optional<MarcBibliographic> book; // the library's record of the edition
    QByteArray rawRecord; // the chosen record as received (for `probe`)
};

enum class FailureKind {
    Connect, // refused, unreachable, unknown host, dropped
    Timeout, // no answer before the deadline
    Database, // the target has no such database
    Syntax, // the record syntax or schema is not offered
    Record, // a record came but could not be read
    Search, // any other diagnostic the target sent
    Paused, // failed repeatedly; not asked again for a while
    Busy, // too many readers waiting for the same target
    Blocked, // the site answered with a verification page or captcha
    Refused, // the site refused the query (403)
    Config, // the address or the settings are wrong (401, 404, 500 on the path, a redirect)
};

struct HoldingsFailure
{
    FailureKind kind = FailureKind::Search;
    QString detail; // the target's diagnostic, for the operator (probe); never shown to readers

    // The reader-facing text of this failure.
    QString message() const;
};

using HoldingsOutcome = std::variant<HoldingsAnswer, HoldingsFailure>;

// One kind of library system. The HTTP layer knows only this interface; each library's
// stored source settings choose the class.
class HoldingsProvider
{
public:
    virtual ~HoldingsProvider() = default;
    // Answers through `done`, always exactly once, on the thread that called it. A provider
    // that must ask another system never answers from inside this call and never blocks
    // that thread; one whose copies are at hand (the imported ones) answers inside it.
    virtual void lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done) = 0;
    // "Z39.50", "SRU" or "本地馆藏库": the protocol part of a result's `source`.
    virtual QString protocolLabel() const = 0;
    // True when answers are worth keeping in the answer cache (remote systems); such a
    // provider never answers inside lookup().
    virtual bool cacheable() const { return true; }
};

// Every form a library system may have indexed an ISBN under: as typed, without hyphens,
// ISBN-13 and ISBN-10 (with an upper-case X). Empty when the text has no digits.
QStringList isbnForms(const QString &typed);

// Compares titles and authors the way catalogues differ in writing them: NFKC, case
// folded, no white space or punctuation.
QString matchingKey(const QString &text);

// The record of `records` that is the edition asked for: ISBN match first, else the same
// title (and author, when both are known). Nothing when none is.
std::optional<qsizetype> chooseRecord(const QList<MarcBibliographic> &records, const HoldingsQuery &query);

} // namespace lendwise::service
