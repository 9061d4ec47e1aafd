/*
 * Answers a holdings check with a JSON response, from local data or from the library's own system.
 * answer tries a local provider on the calling thread and otherwise moves the work to this
 * object's thread, where askItsSystem finds the provider. ask then goes to the provider directly
 * or through the answer cache, as the provider's cacheable() decides. Both ways end in answerJson,
 * which merges the outcome with what is known of the book.
 */
#include "http/remoteholdings.h"

#include "http/holdingsanswer.h"
#include "providers/remotefields.h"
#include "search/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

using namespace Qt::StringLiterals;

namespace lendwise::service {

RemoteHoldings::RemoteHoldings(ProviderRegistry &registry, AnswerCache &cache, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_cache(cache)
{
}

namespace {

HttpResponse jsonResponse(const QJsonObject &object)
{
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    response.addHeader("Cache-Control", "no-store");
    return response;
}

} // namespace

void RemoteHoldings::answer(RemoteCheck check, Catalogue &catalogue, const EditionRecord *edition,
                            std::function<void(HttpResponse)> done)
{
    if (std::optional<LocalProvider> local = ProviderRegistry::providerAtHand(check.library, catalogue, edition)) {
        ask(*local, std::move(check), std::move(done));
        return;
    }
    // The cache files the answer under this key: the catalogue's ISBN-13, else the one derived
    // from the query, else "title:" and the title's matching key. It is set before the thread
    // change, so the queued call does not need the `edition` pointer.
    check.editionKey = edition
        ? edition->isbn13
        : isbn13(check.query.isbn).value_or(u"title:"_s + matchingKey(check.query.title));
    // Already on the object's own thread, the call is made directly, without a pass through the
    // event queue.
    if (QThread::currentThread() == thread()) {
        askItsSystem(std::move(check), std::move(done));
        return;
    }
    // The calling thread is free at once; the answer goes out when it comes.
    QMetaObject::invokeMethod(
        this,
        [this, check = std::move(check), done = std::move(done)]() mutable {
            askItsSystem(std::move(check), std::move(done));
        },
        Qt::QueuedConnection);
}

void RemoteHoldings::askItsSystem(RemoteCheck check, std::function<void(HttpResponse)> done)
{
    HoldingsProvider *provider = m_registry.provider(check.library.code, check.library.holdingsSource);
    if (!provider) {
        // Settings stored by another version of the server, or edited by hand: the library
        // imported no copies, so this is its answer rather than "not held".
        HoldingsFailure f;
        f.kind = FailureKind::Config;
        f.detail = u"unreadable source settings"_s;
        // With no provider there is no protocolLabel to ask for, so a general label stands in.
        done(jsonResponse(answerJson(check, u"图书馆系统"_s, {f, false, 0})));
        return;
    }
    ask(*provider, std::move(check), std::move(done));
}

void RemoteHoldings::ask(HoldingsProvider &provider, RemoteCheck check, std::function<void(HttpResponse)> done)
{
    const QString protocol = provider.protocolLabel();
    const bool cacheable = provider.cacheable();
    // Copied because `check` is moved into the callback within the same call that passes the
    // query. The order in which arguments are evaluated is not fixed, so check.query could already
    // be emptied there.
    const HoldingsQuery query = check.query;
    if (!cacheable) {
        provider.lookup(query, [check = std::move(check), protocol, done = std::move(done)](HoldingsOutcome outcome) {
            // Passing false for cacheable leaves the freshness out, so the source is the protocol
            // label alone.
            done(jsonResponse(answerJson(check, protocol, false, {std::move(outcome), false, 0})));
        });
        return;
    }
    const QString library = check.library.code, edition = check.editionKey;
    m_cache.fetch(library, edition, provider, query,
                  [check = std::move(check), protocol, done = std::move(done)](CachedOutcome outcome) {
                      // Tested before the outcome is used: an unreadable store gives a 503 rather
                      // than a statement about the library's holdings.
                      if (outcome.storeUnavailable)
                          done(errorResponse(503, u"数据库暂时无法读取，请稍后再试"_s));
                      else
                          done(jsonResponse(answerJson(check, protocol, outcome)));
                  });
}

// Ages are rounded down by integer division: 59 seconds gives 刚刚, 150 gives 2 分钟前, 7199 gives 1
// 小时前 and 90000 gives 1 天前. For a fresh answer the age is ignored.
QString RemoteHoldings::freshness(bool cacheHit, qint64 ageSeconds)
{
    if (!cacheHit)
        return u"实时"_s;
    if (ageSeconds < 60)
        return u"刚刚"_s;
    if (ageSeconds < 3600)
        return QString::number(ageSeconds / 60) + u" 分钟前"_s;
    if (ageSeconds < 86400)
        return QString::number(ageSeconds / 3600) + u" 小时前"_s;
    return QString::number(ageSeconds / 86400) + u" 天前"_s;
}

QJsonObject RemoteHoldings::answerJson(const RemoteCheck &check, const QString &protocol, bool cacheable,
                                       const CachedOutcome &outcome)
{
    QJsonObject result{
        {u"code"_s, check.library.code},
        {u"name"_s, check.library.name},
        {u"source"_s,
         cacheable ? QString(protocol + u" · "_s + freshness(outcome.cacheHit, outcome.ageSeconds)) : protocol}};
    // The book comes from the first that has it: our catalogue, the library's own record, then the
    // client's query.
    QJsonObject book;
    if (check.catalogueBook)
        book = *check.catalogueBook;
    insertOutcome(result, outcome.outcome);
    if (const auto *answer = std::get_if<HoldingsAnswer>(&outcome.outcome)) {
        if (!check.catalogueBook && answer->book) {
            // Not in our catalogue: the library's own record describes the edition.
            const MarcBibliographic &b = *answer->book;
            QString isbn = isbn13(check.query.isbn).value_or(QString());
            // Runs only while no ISBN is settled: the one asked for wins, else the first in the
            // record that isbn13 accepts.
            for (qsizetype i = 0; isbn.isEmpty() && i < b.isbns.size(); ++i)
                isbn = isbn13(b.isbns[i]).value_or(QString());
            // Without a usable ISBN, book_id falls back to the edition key, which may be a
            // "title:" one, while isbn repeats the text that was sent.
            book = QJsonObject{{u"book_id"_s, isbn.isEmpty() ? check.editionKey : isbn},
                               {u"title"_s, b.title.isEmpty() ? check.query.title : b.title},
                               {u"author"_s, b.author},
                               {u"publisher"_s, b.publisher},
                               {u"pubdate"_s, b.year},
                               {u"isbn"_s, isbn.isEmpty() ? check.query.isbn : isbn}};
            if (!b.subtitle.isEmpty())
                book.insert(u"subtitle"_s, b.subtitle);
            if (!b.callno.isEmpty())
                book.insert(u"callno"_s, b.callno);
        }
    }
    // Also reached after a failed lookup, so the client still gets a book object with every basic
    // field present.
    if (book.isEmpty()) {
        // Not in our catalogue, nor described by the library: what the client sent.
        const QString digits = isbn13(check.query.isbn).value_or(QString());
        book = QJsonObject{{u"book_id"_s, digits.isEmpty() ? check.editionKey : digits},
                           {u"title"_s, check.query.title},
                           {u"author"_s, QString()},
                           {u"publisher"_s, QString()},
                           {u"pubdate"_s, QString()},
                           {u"isbn"_s, digits.isEmpty() ? check.query.isbn : digits}};
    }
    // Taken once, so that the two duration_ms members of one answer agree.
    const qint64 elapsed = check.clock.isValid() ? check.clock.elapsed() : 0;
    result.insert(u"duration_ms"_s, elapsed);
    QJsonArray sources;
    // Our catalogue is listed as a source when it described the book, or when the provider's
    // answers are not cacheable.
    if (check.catalogueBook || !cacheable)
        sources.append(u"本地书目库"_s);
    sources.append(protocol);
    return {{u"book"_s, book},
            {u"library_result"_s, result},
            {u"cache_hit"_s, outcome.cacheHit},
            {u"sources"_s, sources},
            {u"duration_ms"_s, elapsed}};
}

} // namespace lendwise::service
