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

// One holdings check of a library whose holdings live in its own system.
struct RemoteCheck
{
    LibraryRecord library; // with its stored source settings
    std::optional<QJsonObject> catalogueBook; // our record of the edition, when we have one
    HoldingsQuery query;
    QString editionKey; // ISBN-13, else the title's matching key
    QElapsedTimer clock; // started when the request arrived
};

// Book-page answers for remote libraries: provider, answer cache and the JSON of the
// answer. Lives on the thread of the event loop that drives the providers.
class RemoteHoldings : public QObject
{
public:
    RemoteHoldings(ProviderRegistry &registry, AnswerCache &cache, QObject *parent = nullptr);

    // True when the library's settings name a remote system; false when it answers from
    // its imported copies.
    bool handles(const LibraryRecord &library);
    // Callable from any thread; `done` runs on this object's thread with the whole
    // /api/book_page answer. A failing library system is an answer too, never an HTTP error;
    // a store that cannot be read is a 503.
    void check(RemoteCheck check, std::function<void(HttpResponse)> done);

    // "实时", "刚刚", "3 分钟前", "2 小时前": how old an answer is, as the source label says it.
    static QString freshness(bool cacheHit, qint64 ageSeconds);
    static QJsonObject answerJson(const RemoteCheck &check, const QString &protocol, const CachedOutcome &outcome);

private:
    ProviderRegistry &m_registry;
    AnswerCache &m_cache;
};

} // namespace lendwise::service
