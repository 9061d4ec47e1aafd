/*
 * Brings an answer from a library system within bounds before a reader sees it. cleanAnswer()
 * handles a whole answer: it caps the list of copies, then passes the texts of each remaining copy
 * and of the book through cleanText(), and each due date through dueDate(). The answer is changed
 * in place.
 */
#include "providers/remotefields.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lendwise::service::remote {

bool recordTooLarge(qsizetype bytes)
{
    return bytes > kMaxRecordBytes;
}

QString cleanText(const QString &text, qsizetype maxLength)
{
    QString out;
    out.reserve(std::min(text.size(), maxLength + 1));
    bool space = false;
    for (const QChar c : text) {
        // Enough for the cut below; the rest of a huge text is never looked at.
        if (out.size() > maxLength)
            break;
        if (c.isSpace() || c == u'\t' || c == u'\n' || c == u'\r') {
            // A space is only noted here and written before the next visible character, so leading
            // and trailing white space never reaches the result.
            space = !out.isEmpty();
            continue;
        }
        // Control and format characters (NUL, escape sequences, bidirectional overrides)
        // and non-characters have no place in what a reader sees.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || c.isNonCharacter())
            continue;
        if (space) {
            out.append(u' ');
            space = false;
        }
        out.append(c);
    }
    if (out.size() > maxLength) {
        // With maxLength 3, "ab cd" has grown to "ab c" by now; the cut leaves "ab " and the loop
        // below drops the space.
        out.truncate(maxLength);
        // A high surrogate at the end has lost its low half to the cut.
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
    }
    return out;
}

std::optional<QString> dueDate(const QString &text)
{
    static const QRegularExpression written(
        u"^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[T ]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d{1,9})?)?(?:Z|[+-]\\d{2}:?\\d{2})?)?$"_s);
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 40)
        return std::nullopt;
    const QRegularExpressionMatch m = written.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only digits, so 2027-02-30 gets this far and fails as a calendar date,
    // while 20270120 comes out as 2027-01-20.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date.toString(Qt::ISODate);
}

void cleanCopy(RemoteCopy &copy)
{
    copy.statusText = cleanText(copy.statusText, kMaxShort);
    // A status that was missing or held nothing printable falls back to the label of the copy's
    // state.
    if (copy.statusText.isEmpty())
        copy.statusText = QString::fromUtf16(holdingStateInfo(copy.state).label);
    copy.callno = cleanText(copy.callno, kMaxCallno);
    copy.location = cleanText(copy.location, kMaxShort);
    copy.barcode = cleanText(copy.barcode, kMaxShort);
    copy.branch = cleanText(copy.branch, kMaxShort);
    // A date that cannot be read becomes empty rather than passing through as raw text.
    copy.dueDate = dueDate(copy.dueDate).value_or(QString());
}

void cleanBibliographic(MarcBibliographic &facts)
{
    QStringList isbns;
    for (const QString &isbn : std::as_const(facts.isbns)) {
        // Entries left empty by cleaning do not use up one of the 20 places.
        if (const QString clean = cleanText(isbn, kMaxShort); !clean.isEmpty() && isbns.size() < 20)
            isbns.append(clean);
    }
    facts.isbns = isbns;
    facts.title = cleanText(facts.title, kMaxTitle);
    facts.subtitle = cleanText(facts.subtitle, kMaxTitle);
    facts.author = cleanText(facts.author, kMaxName);
    facts.publisher = cleanText(facts.publisher, kMaxName);
    facts.year = cleanText(facts.year, 20);
    facts.callno = cleanText(facts.callno, kMaxCallno);
}

void capCopies(HoldingsAnswer &answer)
{
    if (answer.copies.size() <= kMaxCopiesPerPage)
        return;
    QList<RemoteCopy> kept;
    kept.reserve(kMaxCopiesPerPage);
    // With 503 held copies and 10 no longer held, 500 are kept, the 10 are dropped and moreHeld
    // grows by 3.
    for (const RemoteCopy &c : std::as_const(answer.copies)) {
        // Copies no longer held are neither listed nor counted anyway.
        const HoldingStateInfo &info = holdingStateInfo(c.state);
        if (!info.held)
            continue;
        if (kept.size() < kMaxCopiesPerPage) {
            kept.append(c);
        } else {
            ++answer.moreHeld;
            if (info.available)
                ++answer.moreAvailable;
        }
    }
    answer.copies = std::move(kept);
}

void cleanAnswer(HoldingsAnswer &answer)
{
    // Capping first means that at most kMaxCopiesPerPage copies need cleaning.
    capCopies(answer);
    for (RemoteCopy &c : answer.copies)
        cleanCopy(c);
    if (answer.book)
        cleanBibliographic(*answer.book);
}

QString omittedNote(qint64 omitted)
{
    return u"仅列出 "_s + QString::number(kMaxCopiesPerPage) + u" 册，另有 "_s + QString::number(omitted)
        + u" 册未列出"_s;
}

} // namespace lendwise::service::remote
