/*
 * Looks up a book's copies on library catalogue web sites over HTTP, one request after another. A
 * lookup runs from lookup() through search() to the system's own find(), which parses a result
 * list; one record is chosen and the system's copies() fetches its holdings. The classes at the
 * end supply those two steps for their system's addresses and formats, while the base class
 * handles term order, time limits, HTTP errors and reporting. A shared Lookup object travels
 * through the callbacks with the query, deadline, request trace and last body. Each step either
 * calls its continuation or ends the lookup through finish(), so a caller that sees a failure must
 * just return.
 */
#include "providers/http/webcatalogue.h"

#include "search/text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// The cut at 2000 bytes comes before decoding and splitting, so a huge one-line page costs little.
// It can fall inside a multi-byte character, which then decodes as a replacement character; the
// text is meant for people to read, not for parsing.
QString firstLines(const QByteArray &body)
{
    const QStringList lines = QString::fromUtf8(body.left(2000)).split(u'\n');
    return lines.mid(0, 8).join(u'\n');
}

HoldingsFailure failure(FailureKind kind, const QString &detail)
{
    HoldingsFailure f;
    f.kind = kind;
    f.detail = detail;
    return f;
}

// Drops everything but digits and X, and raises a small x, so "0-8044-2957-x" becomes
// "080442957X". Neither length nor check digit is tested here, and text without any digit or X
// gives an empty string.
QString isbnDigits(const QString &isbn)
{
    QString digits;
    for (QChar c : isbn) {
        if (c.isDigit())
            digits.append(c);
        else if (c == u'x' || c == u'X')
            digits.append(u'X');
    }
    return digits;
}

} // namespace

// The filter is built from m_source because the parameter has already been moved from. Members are
// initialised in the order they are declared, so m_source has to be declared before m_filter.
WebCatalogue::WebCatalogue(HoldingsSource source, std::shared_ptr<WebFetcher> fetcher, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_fetcher(std::move(fetcher))
    , m_filter{m_source.branches}
{
}

QString WebCatalogue::protocolLabel() const
{
    switch (m_source.kind) {
    case HoldingsSource::Kind::Interlib:
        return u"图创 Interlib"_s;
    case HoldingsSource::Kind::Libsys:
        return u"汇文 Libsys"_s;
    case HoldingsSource::Kind::Ilas:
        return u"ILAS"_s;
    case HoldingsSource::Kind::LibStar:
        return u"图星 LibStar"_s;
    case HoldingsSource::Kind::TccOpac:
        return u"图创 tcc-opac"_s;
    default:
        return u"图书馆系统"_s;
    }
}

// Gives the search terms in the order they are tried. "0-306-40615-2" yields the typed form, then
// "0306406152", then the ISBN-13 "9780306406157". An empty list makes lookup() go straight to the
// title.
QStringList WebCatalogue::isbnTerms(const QString &isbn) const
{
    // As typed first (the stored form may be hyphenated), then digits only.
    QStringList terms;
    const QString typed = isbn.trimmed();
    const QString digits = isbnDigits(typed);
    if (digits.isEmpty())
        return terms;
    // A hyphenated ISBN-13 has 17 characters, so the limit of 20 lets it through but drops longer
    // text with remarks in it. The comparison avoids sending the same term twice when no hyphens
    // were typed.
    if (typed.size() <= 20 && typed != digits)
        terms.append(typed);
    terms.append(digits);
    // An ISBN-10 asked for, an ISBN-13 stored.
    if (const auto thirteen = isbn13(digits); thirteen && *thirteen != digits)
        terms.append(*thirteen);
    return terms;
}

// Starts one lookup; the result arrives later through `done`, also when there is nothing to ask.
void WebCatalogue::lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done)
{
    auto l = std::make_shared<Lookup>();
    l->query = query;
    l->done = std::move(done);
    // Set once for the whole lookup: all search terms, the copies and any retry share this time,
    // so a further request does not extend it.
    l->deadline.setRemainingTime(std::chrono::milliseconds(m_source.timeoutMs));
    const QStringList terms = isbnTerms(query.isbn);
    // A query with neither ISBN nor title is answered as "no record" rather than as a failure, and
    // no request is sent.
    if (terms.isEmpty() && query.title.trimmed().isEmpty())
        return finish(l, HoldingsAnswer{});
    search(l, terms, terms.isEmpty());
}

// Tries one term and calls itself with the rest until a record is chosen. With three ISBN terms
// and a title, up to four searches run. Unless `byTitle` is set, `terms` must not be empty. Only a
// search that worked but matched nothing leads to the next term: a failed request ends the lookup
// inside find().
void WebCatalogue::search(const LookupPtr &l, QStringList terms, bool byTitle)
{
    // takeFirst() shortens the list before the callback below copies it, so the callback holds
    // just the terms still to be tried.
    const QString term = byTitle ? l->query.title.simplified().left(100) : terms.takeFirst();
    find(l, term, !byTitle, [this, l, terms, byTitle](web::Search found) {
        QList<MarcBibliographic> facts;
        bool anyIsbn = false;
        for (const web::Record &r : found.records) {
            facts.append(r.facts);
            anyIsbn = anyIsbn || !r.facts.isbns.isEmpty();
        }
        // The index returned is used on found.records too, which holds because `facts` was filled
        // in the same order with one entry for each record.
        std::optional<qsizetype> chosen = chooseRecord(facts, l->query);
        // An HTML result list may carry no ISBN at all: what an ISBN search finds first is it.
        if (!chosen && !byTitle && !anyIsbn && !found.records.isEmpty())
            chosen = 0;
        // Remaining ISBN terms come first and the title last. The title search passes an empty
        // term list and byTitle as true, so neither branch can be taken again after it and the
        // recursion ends.
        if (!chosen) {
            if (!byTitle && !terms.isEmpty())
                return search(l, terms, false);
            if (!byTitle && !l->query.title.trimmed().isEmpty())
                return search(l, {}, true);
            return finish(l, HoldingsAnswer{});
        }
        // Copied because `found` is gone by the time the copies arrive.
        const web::Record record = found.records[*chosen];
        // A union catalogue lists one record per member library.
        if (const auto wanted = isbn13(l->query.isbn)) {
            // Remembers up to three other records whose ISBN has the same ISBN-13 as the query;
            // Libsys falls back on them. Comparing the 13-digit forms lets an ISBN-10 match its
            // ISBN-13, and the break keeps a record that lists both from being added twice.
            for (qsizetype i = 0; i < found.records.size(); ++i) {
                for (const QString &isbn : found.records[i].facts.isbns) {
                    if (i != *chosen && isbn13(isbn) == wanted && l->sameEdition.size() < 3) {
                        l->sameEdition.append(found.records[i]);
                        break;
                    }
                }
            }
        }
        // The book's facts come from the record chosen here, even if copies() ends up reading the
        // holdings of another record of the same edition.
        copies(l, record, [this, l, record](QList<RemoteCopy> list) {
            HoldingsAnswer answer;
            answer.recordFound = true;
            answer.book = record.facts;
            answer.copies = std::move(list);
            // The raw record is the list of requests made, a blank line and the first 16000 bytes
            // of the last answer, so for a holdings list spread over several requests it shows the
            // final one.
            answer.rawRecord = (l->trace.join(u'\n') + u"\n\n"_s).toUtf8() + l->lastBody.left(16000);
            finish(l, std::move(answer));
        });
    });
}

// Appends `path` to the base URL's path and, if `query` has entries, replaces the base URL's
// query. Callers must percent-encode any id they put into `path`.
QUrl WebCatalogue::url(const QString &path, const QList<std::pair<QString, QString>> &query) const
{
    // Tolerant mode keeps existing escapes as they are: an id "a/b" passed as "a%2Fb" stays so.
    // The default decoded mode would take the percent sign literally and send "a%252Fb".
    QUrl u = m_source.baseUrl;
    // `path` is ASCII with any id in it percent-encoded: a "/" or ".." in an id stays inside it.
    u.setPath(u.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Values are encoded by hand so that "&", "+" and "=" in a title cannot split or change
        // the query. The "*" is left bare because the Libsys ISBN term uses it between digits.
        for (const auto &[key, value] : query)
            q.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value, "*")));
        u.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return u;
}

QList<std::pair<QByteArray, QByteArray>> WebCatalogue::refererHeaders() const
{
    if (m_source.referer.isEmpty())
        return {};
    return {{"Referer", m_source.referer.toUtf8()}};
}

// The way in for the system classes: it lets retriesStalls() decide whether a timeout earns a
// second attempt, then hands over to sendOnce().
void WebCatalogue::send(const LookupPtr &l, WebRequest request, Expect expect, std::function<void(Answer)> got)
{
    sendOnce(l, std::move(request), expect, retriesStalls(), std::move(got));
}

// Makes one request and turns whatever comes back into either the body or a HoldingsFailure,
// passed to `got`. It does not end the lookup itself, so a caller may still react to a failure, as
// Interlib does.
void WebCatalogue::sendOnce(const LookupPtr &l, WebRequest request, Expect expect, bool retry,
                            std::function<void(Answer)> got)
{
    const QString shown = QString::fromUtf8(request.method) + u' ' + request.url.toString(QUrl::RemoveUserInfo);
    HostPolicy policy{m_source.minIntervalMs, m_source.tlsLegacy};
    const QUrl asked = request.url;
    QDeadlineTimer deadline = l->deadline;
    // The first attempt gets half of the time left, so that a stall leaves room for the second.
    // With 8000 ms left it gives up after 4000 ms, and the repeat may use the roughly 4000 ms that
    // remain.
    if (retry && !deadline.isForever())
        deadline.setRemainingTime(deadline.remainingTime() / 2);
    // The request is moved into fetch() below, so a copy for the repeat has to be taken first.
    // Without a retry the copy is skipped.
    const WebRequest again = retry ? request : WebRequest{};
    m_fetcher->fetch(std::move(request), policy, deadline,
                     [this, l, shown, expect, asked, retry, again, got = std::move(got)](const WebReply &r) {
        // Only a timeout is repeated, and passing false for `retry` limits it to one repeat. The
        // trace line records the first attempt, so a failure report shows both.
        if (retry && r.outcome == WebReply::Outcome::Timeout && !l->deadline.hasExpired()) {
            l->trace.append(shown + u" → "_s + r.detail + u"; asked once more"_s);
            return sendOnce(l, again, expect, false, got);
        }
        QString line = shown + u" → "_s;
        if (r.outcome == WebReply::Outcome::Answered)
            line += QString::number(r.status) + u' ' + QString::fromLatin1(r.contentType) + u", "_s
                + QString::number(r.body.size()) + u" bytes"_s;
        else
            line += r.detail;
        l->trace.append(line);
        // Stored before the answer is judged, so that a refused or unreadable page can still be
        // quoted by finish().
        l->lastBody = r.body;
        using O = WebReply::Outcome;
        switch (r.outcome) {
        case O::Busy:
            return got(failure(FailureKind::Busy, r.detail));
        // The failure takes the kind the pause carries, so a lookup that meets a resting host
        // reports why it rests instead of a plain network error.
        case O::Paused:
            return got(failure(r.pausedAs, r.detail));
        case O::Connect:
            return got(failure(FailureKind::Connect, r.detail));
        case O::Timeout:
            return got(failure(FailureKind::Timeout, r.detail));
        case O::TooLarge:
            return got(failure(FailureKind::Record, r.detail));
        case O::Redirected:
            return got(failure(FailureKind::Config, r.detail));
        case O::Tls:
            return got(failure(FailureKind::Config,
                               r.detail + u" (a host offering only old RSA ciphers needs \"tls_legacy\": true)"_s));
        case O::Answered:
            break;
        }
        // The specific codes are tested before the general range, so 503 is Busy and 502 is
        // Connect, while 500 falls through to Config. Interlib relies on that last case to switch
        // to its HTML search.
        const QString status = u"HTTP "_s + QString::number(r.status);
        if (r.status == 403)
            return got(failure(FailureKind::Refused, status + u"; the host is not asked for 10 minutes"_s));
        if (r.status == 429 || r.status == 503)
            return got(failure(FailureKind::Busy, status + u"; its Retry-After is honoured"_s));
        if (r.status == 502 || r.status == 504)
            return got(failure(FailureKind::Connect, status));
        if (r.status == 401)
            return got(failure(FailureKind::Config, status + u": check referer"_s));
        if (r.status == 404 || r.status >= 400)
            return got(failure(FailureKind::Config, status + u": check base_url"_s));
        if (r.status < 200 || r.status >= 300)
            return got(failure(FailureKind::Search, status));
        // Has to come before the JSON check. A verification page is HTML, so it would otherwise
        // count as a Record failure, and Interlib would respond to that with another request to
        // the same host.
        if (web::isVerificationPage(r.body)) {
            // Never solved or replayed: the host rests, the reader is told.
            m_fetcher->pauseHost(asked, m_fetcher->timing().blockedPause, FailureKind::Blocked);
            return got(failure(FailureKind::Blocked, u"a verification page; the host is not asked for 10 minutes"_s));
        }
        if (expect == Expect::Json && web::looksLikeHtml(r.body))
            return got(failure(FailureKind::Record, u"HTML where JSON was expected"_s));
        got(r.body);
    });
}

// Returns true when the answer was a failure, and has then already ended the lookup. After false,
// the answer holds a QByteArray and std::get on it is valid.
bool WebCatalogue::failed(const LookupPtr &l, const Answer &answer)
{
    if (const auto *f = std::get_if<HoldingsFailure>(&answer)) {
        finish(l, *f);
        return true;
    }
    return false;
}

void WebCatalogue::fail(const LookupPtr &l, const web::ParseError &error)
{
    finish(l, failure(error.kind, error.detail));
}

// The single exit of a lookup. Taking `done` out of the Lookup makes a second call do nothing, so
// the caller is told at most once.
void WebCatalogue::finish(const LookupPtr &l, HoldingsOutcome outcome)
{
    auto done = std::exchange(l->done, nullptr);
    if (!done)
        return;
    if (auto *answer = std::get_if<HoldingsAnswer>(&outcome))
        remote::cleanAnswer(*answer);
    // The trace and the start of the last answer are added here, so the places that create
    // failures need to give only the reason itself.
    if (auto *f = std::get_if<HoldingsFailure>(&outcome)) {
        f->detail += u"\nrequests:\n  "_s + l->trace.join(u"\n  "_s);
        if (!l->lastBody.isEmpty())
            f->detail += u"\nthe answer began:\n"_s + firstLines(l->lastBody);
    }
    // Delivered from the event loop, so `done` does not run inside lookup() even when the result
    // was known at once. With `this` as the context, the call is dropped if the provider is
    // destroyed first.
    QTimer::singleShot(0, this, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
}

// Answers each lookup with the stored reason as a Config failure and sends no request. It uses the
// event loop as finish() does, so callers see the same timing.
void RefusedSource::lookup(const HoldingsQuery &, std::function<void(HoldingsOutcome)> done)
{
    QTimer::singleShot(0, this, [done = std::move(done), reason = m_reason] {
        done(failure(FailureKind::Config, reason));
    });
}

namespace {

// ---- 图创 Interlib -------------------------------------------------------------------------

class Interlib final : public WebCatalogue
{
public:
    using WebCatalogue::WebCatalogue;

protected:
    // Uses the JSON search unless the source asks for "html". The term type is ignored, since ISBN
    // and title go into the same `q` parameter.
    void find(const LookupPtr &l, const QString &term, bool, Found found) override
    {
        if (m_source.search == u"html")
            return findHtml(l, term, std::move(found));
        WebRequest r;
        r.url = url(u"/api/search"_s, {{u"q"_s, term}, {u"rows"_s, u"10"_s}, {u"page"_s, u"1"_s}, {u"wt"_s, u"json"_s}});
        send(l, r, Expect::Json, [this, l, term, found = std::move(found)](Answer a) {
            // A site that refuses the JSON search (404, 500, a page instead of JSON) may
            // still offer the HTML one.
            if (const auto *f = std::get_if<HoldingsFailure>(&a);
                f && (f->kind == FailureKind::Config || f->kind == FailureKind::Record))
                return findHtml(l, term, found);
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto s = web::interlibSolrSearch(std::get<QByteArray>(a), &e))
                return found(*s);
            // JSON that arrives but cannot be parsed also leads to the HTML search, and its parse
            // error is dropped in favour of that search's result.
            findHtml(l, term, found);
        });
    }

    // The id is part of the path here, so it is percent-encoded before url() sees it. Branches are
    // picked out of the answer by m_filter, not by the request.
    void copies(const LookupPtr &l, const web::Record &record, Copies got) override
    {
        WebRequest r;
        r.url = url(u"/api/holding/"_s + QString::fromLatin1(QUrl::toPercentEncoding(record.id)));
        r.url.setQuery(u"limitLibcodes=&isCluster="_s);
        send(l, r, Expect::Json, [this, l, got = std::move(got)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto c = web::interlibHoldings(std::get<QByteArray>(a), m_filter, &e))
                return got(*c);
            fail(l, e);
        });
    }

private:
    // The last way to search Interlib: a failure here ends the lookup.
    void findHtml(const LookupPtr &l, const QString &term, Found found)
    {
        WebRequest r;
        r.url = url(u"/search"_s, {{u"q"_s, term}});
        send(l, r, Expect::Html, [this, l, found = std::move(found)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto s = web::interlibHtmlSearch(std::get<QByteArray>(a), &e))
                return found(*s);
            fail(l, e);
        });
    }
};

// ---- 汇文 Libsys -----------------------------------------------------------------------------

class Libsys final : public WebCatalogue
{
public:
    using WebCatalogue::WebCatalogue;

protected:
    // 汇文's pages can stall for a minute and then answer the same request at once.
    bool retriesStalls() const override { return true; }

    QStringList isbnTerms(const QString &isbn) const override
    {
        // Member libraries store the ISBN with or without hyphens; "*" between the
        // digits matches both, so one search does.
        const QString q = web::libsysIsbnQuery(isbn);
        return q.isEmpty() ? QStringList() : QStringList{q};
    }

    // `meta` tells the site which field to search, "14" for an ISBN term and "02" for a title.
    void find(const LookupPtr &l, const QString &term, bool byIsbn, Found found) override
    {
        WebRequest r;
        r.url = url(u"/s/search_result.action"_s,
                    {{u"q"_s, term}, {u"meta"_s, byIsbn ? u"14"_s : u"02"_s}, {u"page"_s, u"1"_s}});
        send(l, r, Expect::Html, [this, l, found = std::move(found)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto s = web::libsysSearch(std::get<QByteArray>(a), &e))
                return found(*s);
            fail(l, e);
        });
    }

    // Needs one request for the detail page, which lists the member libraries' tabs, and one more
    // for each tab kept.
    void copies(const LookupPtr &l, const web::Record &record, Copies got) override
    {
        WebRequest r;
        r.url = url(u"/s/detail.action"_s, {{u"id"_s, record.id}});
        send(l, r, Expect::Html, [this, l, got = std::move(got)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            auto tabs = web::libsysDetail(std::get<QByteArray>(a), &e);
            if (!tabs)
                return fail(l, e);
            QList<web::LibsysTab> wanted;
            for (const web::LibsysTab &t : *tabs) {
                // A tab must pass both tests: the configured member library, if there is one, and
                // the branch filter.
                if ((m_source.memberLibrary.isEmpty() || t.code == m_source.memberLibrary)
                    && m_filter.keeps(t.code, t.name))
                    wanted.append(t);
            }
            // The member library asked for may hold its copies under another record of the
            // same ISBN: a few more are looked at.
            if (wanted.isEmpty() && !m_source.memberLibrary.isEmpty() && !l->sameEdition.isEmpty()) {
                // Taking the record out of the list bounds the recursion: at most three more
                // detail pages are read. When none is left, tab() gets an empty list and the book
                // is reported as found without copies.
                const web::Record next = l->sameEdition.takeFirst();
                return copies(l, next, got);
            }
            tab(l, wanted, {}, got);
        });
    }

private:
    // One tab after the other: each is a request to the same host.
    void tab(const LookupPtr &l, QList<web::LibsysTab> left, QList<RemoteCopy> so, Copies got)
    {
        // `left` shrinks and `so` grows with each call; an empty `left` hands over what was
        // gathered. A failure in one tab fails the whole lookup, so a partial list is not passed
        // off as complete.
        if (left.isEmpty())
            return got(so);
        const web::LibsysTab t = left.takeFirst();
        // The tab's address is used as the page gives it (it may be signed), relative to
        // the detail page, and only on this same host.
        QUrl base = m_source.baseUrl;
        // The closing slash matters: a relative address replaces whatever follows the last slash.
        // With a base path "/opac", a tab address "x" resolves to "/opac/s/x"; without the slash
        // it would become "/opac/x".
        base.setPath(base.path() + u"/s/"_s);
        const QUrl full = base.resolved(QUrl::fromEncoded(t.holdingsPath.toUtf8(), QUrl::TolerantMode));
        // The address comes from the page, and an absolute one would override the base. Comparing
        // scheme, host and port after resolving covers both absolute and relative forms.
        if (!full.isValid() || full.scheme() != base.scheme() || full.host() != base.host()
            || full.port() != base.port())
            return finish(l, failure(FailureKind::Record, u"a holdings tab points away from the site"_s));
        WebRequest r;
        r.url = full;
        send(l, r, Expect::Html, [this, l, left, so, t, got = std::move(got)](Answer a) mutable {
            if (failed(l, a))
                return;
            web::ParseError e;
            const auto c = web::libsysHoldings(std::get<QByteArray>(a), t.name, &e);
            if (!c)
                return fail(l, e);
            // The limit counts the copies of all tabs together, so those from the earlier tabs are
            // kept and the surplus is dropped.
            for (const RemoteCopy &copy : *c) {
                if (so.size() < web::kMaxCopies)
                    so.append(copy);
            }
            tab(l, left, so, got);
        });
    }
};

// ---- ILAS ----------------------------------------------------------------------------------------

class Ilas final : public WebCatalogue
{
public:
    using WebCatalogue::WebCatalogue;

protected:
    // One search key serves ISBN and title alike, so the flag is unused. The configured Referer
    // goes with this request and with the one for the copies.
    void find(const LookupPtr &l, const QString &term, bool, Found found) override
    {
        WebRequest r;
        r.url = url(u"/bookSearch/search"_s,
                    {{u"searchKey"_s, term}, {u"pageNum"_s, u"1"_s}, {u"pageSize"_s, u"10"_s}});
        r.headers = refererHeaders();
        send(l, r, Expect::Json, [this, l, found = std::move(found)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto s = web::ilasSearch(std::get<QByteArray>(a), &e))
                return found(*s);
            fail(l, e);
        });
    }

    void copies(const LookupPtr &l, const web::Record &record, Copies got) override
    {
        WebRequest r;
        r.url = url(u"/book/bookDetail"_s, {{u"recno"_s, record.id}});
        r.headers = refererHeaders();
        send(l, r, Expect::Json, [this, l, got = std::move(got)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto c = web::ilasHoldings(std::get<QByteArray>(a), m_filter, &e))
                return got(*c);
            fail(l, e);
        });
    }
};

// ---- 图星 LibStar -------------------------------------------------------------------------------

class LibStar final : public WebCatalogue
{
public:
    using WebCatalogue::WebCatalogue;

protected:
    // Builds the JSON POST that both LibStar steps use. The headers are assigned first and the
    // tenant appended after, since the assignment replaces the whole list.
    WebRequest post(const QString &path, const QJsonObject &body) const
    {
        WebRequest r;
        r.url = url(path);
        r.method = "POST";
        r.bodyType = "application/json;charset=UTF-8";
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // Both are required: without the Referer it answers errCode 9999, without the
        // tenant silently nothing.
        r.headers = refererHeaders();
        r.headers.append({"groupcode", m_source.groupCode.toUtf8()});
        return r;
    }

    // The search field follows the kind of term, so an ISBN is matched against ISBNs only and a
    // title against titles.
    void find(const LookupPtr &l, const QString &term, bool byIsbn, Found found) override
    {
        const QJsonObject body{{u"searchField"_s, byIsbn ? u"isbn"_s : u"title"_s},
                               {u"searchFieldContent"_s, term},
                               {u"page"_s, 1},
                               {u"rows"_s, 10},
                               {u"sortField"_s, u"relevance"_s},
                               {u"sortType"_s, u"desc"_s}};
        send(l, post(u"/unify/search"_s, body), Expect::Json, [this, l, found = std::move(found)](Answer a) {
            if (failed(l, a))
                return;
            web::ParseError e;
            if (const auto s = web::libstarSearch(std::get<QByteArray>(a), &e))
                return found(*s);
            fail(l, e);
        });
    }

    void copies(const LookupPtr &l, const web::Record &record, Copies got) override
    {
        send(l, post(u"/physical/groupItemsByLibCode"_s, {{u"recordId"_s, record.id}}), Expect::Json,
             [this, l, got = std::move(got)](Answer a) {
                 if (failed(l, a))
                     return;
                 web::ParseError e;
                 if (const auto c = web::libstarHoldings(std::get<QByteArray>(a), m_filter, &e))
                     return got(*c);
                 fail(l, e);
             });
    }
};

// ---- 图创 tcc-opac --------------------------------------------------------------------------------

class TccOpac final : public WebCatalogue
{
public:
    using WebCatalogue::WebCatalogue;

protected:
    // Goes through call() instead of send(), so the token is in place and the body's own code has
    // been checked before tccSearch() sees the answer.
    void find(const LookupPtr &l, const QString &term, bool byIsbn, Found found) override
    {
        const QJsonObject body{{u"searchField"_s, byIsbn ? u"isbn"_s : u"title"_s},
                               {u"searchValue"_s, term},
                               {u"hasholding"_s, 1},
                               {u"page"_s, 1},
                               {u"rows"_s, 10}};
        call(l, u"/search/"_s, body, [this, l, found = std::move(found)](const QByteArray &answer) {
            web::ParseError e;
            if (const auto s = web::tccSearch(answer, &e))
                return found(*s);
            fail(l, e);
        });
    }

    void copies(const LookupPtr &l, const web::Record &record, Copies got) override
    {
        // A single page of up to 100 rows is requested; no further page is asked for.
        const QJsonObject body{{u"bookrecno"_s, record.id}, {u"page"_s, 1}, {u"rows"_s, 100}};
        call(l, u"/service/hold/pagelist"_s, body, [this, l, got = std::move(got)](const QByteArray &answer) {
            web::ParseError e;
            if (const auto c = web::tccHoldings(answer, m_filter, &e))
                return got(*c);
            fail(l, e);
        });
    }

private:
    // Anonymous token first; an answer saying it has expired fetches a new one, once.
    void call(const LookupPtr &l, const QString &path, const QJsonObject &body,
              std::function<void(const QByteArray &)> got)
    {
        // Without a token, fetches one and then calls itself with the same arguments; m_token is
        // set by then, so the second pass sends the real request.
        if (m_token.isEmpty()) {
            WebRequest r;
            r.url = url(u"/system/user/getOpenApiAccessToken"_s);
            r.method = "POST";
            r.bodyType = "application/json;charset=UTF-8";
            r.body = "{}";
            return send(l, r, Expect::Json, [this, l, path, body, got = std::move(got)](Answer a) {
                if (failed(l, a) || !checked(l, std::get<QByteArray>(a)))
                    return;
                web::ParseError e;
                const auto token = web::tccToken(std::get<QByteArray>(a), &e);
                if (!token)
                    return fail(l, e);
                m_token = *token;
                call(l, path, body, got);
            });
        }
        WebRequest r;
        r.url = url(path);
        r.method = "POST";
        r.bodyType = "application/json;charset=UTF-8";
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.headers = {{"ACCESS-TOKEN", m_token.toLatin1()}};
        send(l, r, Expect::Json, [this, l, path, body, got = std::move(got)](Answer a) {
            if (failed(l, a))
                return;
            int code = 0;
            // The flag belongs to the lookup, so the search and the copies share one refresh. A
            // second expiry goes to checked(), which ends the lookup instead of looping.
            if (web::tccCode(std::get<QByteArray>(a), &code) == web::TccCode::TokenExpired && !l->tokenRefreshed) {
                l->tokenRefreshed = true;
                // Must be cleared before the repeat, or call() would skip the fetch and send the
                // expired token again.
                m_token.clear();
                return call(l, path, body, got);
            }
            if (checked(l, std::get<QByteArray>(a)))
                got(std::get<QByteArray>(a));
        });
    }

    // The body's own code: verification stops the host, anything else not OK fails.
    bool checked(const LookupPtr &l, const QByteArray &answer)
    {
        // These codes arrive in answers that HTTP reports as successful, so sendOnce() cannot
        // catch them. On false the lookup has already been finished and the caller must only
        // return.
        int code = 0;
        switch (web::tccCode(answer, &code)) {
        case web::TccCode::Ok:
            return true;
        case web::TccCode::Verification:
            // Rests the host for the same time as a verification page does, so later lookups do
            // not keep asking it.
            m_fetcher->pauseHost(m_source.baseUrl, m_fetcher->timing().blockedPause, FailureKind::Blocked);
            finish(l, failure(FailureKind::Blocked, u"body code "_s + QString::number(code) + u": slide verification"_s));
            return false;
        case web::TccCode::TokenExpired:
            finish(l, failure(FailureKind::Config, u"the token expired again right after it was fetched"_s));
            return false;
        case web::TccCode::Other:
            break;
        }
        finish(l, failure(FailureKind::Search, u"body code "_s + QString::number(code)));
        return false;
    }

    // Kept between lookups, so a fetched token serves later ones until the site reports it
    // expired. Empty means that call() must fetch one first.
    QString m_token;
};

} // namespace

// Returns null for the kinds that are not web catalogues (Local, Z3950, Sru), so the caller must
// check the result. A new web kind needs a case here as well as its class.
std::unique_ptr<HoldingsProvider> makeWebCatalogue(const HoldingsSource &source, std::shared_ptr<WebFetcher> fetcher)
{
    switch (source.kind) {
    case HoldingsSource::Kind::Interlib:
        return std::make_unique<Interlib>(source, std::move(fetcher));
    case HoldingsSource::Kind::Libsys:
        return std::make_unique<Libsys>(source, std::move(fetcher));
    case HoldingsSource::Kind::Ilas:
        return std::make_unique<Ilas>(source, std::move(fetcher));
    case HoldingsSource::Kind::LibStar:
        return std::make_unique<LibStar>(source, std::move(fetcher));
    case HoldingsSource::Kind::TccOpac:
        return std::make_unique<TccOpac>(source, std::move(fetcher));
    default:
        return nullptr;
    }
}

} // namespace lendwise::service
