#pragma once

#include "cache/answercache.h"
#include "http/httpmessage.h"
#include "providers/providerregistry.h"
#include "store/catalogue.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

namespace lendwise::service {

// One holdings check of a library for a book page, whichever provider answers it.
struct RemoteCheck
{
    LibraryRecord library; // with its stored source settings
    std::optional<QJsonObject> catalogueBook; // our record of the edition, when we have one
    HoldingsQuery query;
    QString editionKey; // what a cached answer is filed under: ISBN-13, else the title's matching key
    QElapsedTimer clock; // started when the request arrived
};

// The one path from a book page to its library's answer: the library's provider (the
// registry decides which), asked through the answer cache when its answers are worth
// keeping, and the one builder of the answer. Lives on the thread of the event loop that
// drives the registry's providers; the imported copies are read on the calling thread.
class RemoteHoldings : public QObject
{
public:
    RemoteHoldings(ProviderRegistry &registry, AnswerCache &cache, QObject *parent = nullptr);

    // Callable from any thread; `done` gets the whole /api/book_page answer. Imported copies
    // answer inside this call, read over `catalogue` on the calling thread (no hop, no wait);
    // a library's own system later, on this object's thread. A failing library system is an
    // answer too, never an HTTP error; a store that cannot be read is a 503. `edition` is our
    // record of the book, when we have one; it need outlive only this call.
    void answer(RemoteCheck check, Catalogue &catalogue, const EditionRecord *edition,
                std::function<void(HttpResponse)> done);

    // "实时", "刚刚", "3 分钟前", "2 小时前": how old an answer is, as the source label says it.
    static QString freshness(bool cacheHit, qint64 ageSeconds);
    // The whole /api/book_page answer, whoever gave `outcome` under the label `protocol`. A
    // `cacheable` provider is a library's own system: its label says how fresh the answer
    // is. Any other reads our imported copies, so our catalogue is among the sources even
    // when it lacks the book.
    static QJsonObject answerJson(const RemoteCheck &check, const QString &protocol, bool cacheable,
                                  const CachedOutcome &outcome);
    // A library system's answer.
    static QJsonObject answerJson(const RemoteCheck &check, const QString &protocol, const CachedOutcome &outcome)
    {
        return answerJson(check, protocol, true, outcome);
    }

private:
    // On this object's thread: the library system named by the check's stored settings.
    void askItsSystem(RemoteCheck check, std::function<void(HttpResponse)> done);
    // The one lookup path of every provider: through the answer cache, on this object's
    // thread, when the provider is cacheable; else at once, on the calling thread.
    void ask(HoldingsProvider &provider, RemoteCheck check, std::function<void(HttpResponse)> done);

    ProviderRegistry &m_registry;
    AnswerCache &m_cache;
};

} // namespace lendwise::service
