#pragma once

#include "providers/holdingsprovider.h"
#include "providers/holdingssource.h"
#include "providers/http/webfetcher.h"
#include "providers/http/webrecords.h"

#include <QDeadlineTimer>
#include <QObject>

#include <memory>
#include <variant>

namespace lendwise::service {

// A library whose catalogue is a web OPAC: the family's requests, in order, through the
// shared polite fetcher, then the common record choice and title fallback.
class WebCatalogue : public QObject, public HoldingsProvider
{
public:
    WebCatalogue(HoldingsSource source, std::shared_ptr<WebFetcher> fetcher, QObject *parent = nullptr);
    void lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done) override;
    QString protocolLabel() const override;
    const HoldingsSource &source() const { return m_source; }

protected:
    struct Lookup
    {
        HoldingsQuery query;
        std::function<void(HoldingsOutcome)> done;
        QDeadlineTimer deadline;
        QStringList trace; // each request and its answer, for probe
        QByteArray lastBody; // the last answer, shown by probe when something fails
        bool tokenRefreshed = false;
        QList<web::Record> sameEdition; // up to 3 other records of the chosen one's ISBN, in order
    };
    using LookupPtr = std::shared_ptr<Lookup>;
    using Answer = std::variant<QByteArray, HoldingsFailure>;
    using Found = std::function<void(web::Search)>;
    using Copies = std::function<void(QList<RemoteCopy>)>;
    enum class Expect { Json, Html };

    // The terms an ISBN is searched under, in order, until one finds a record.
    virtual QStringList isbnTerms(const QString &isbn) const;
    // A family whose answers sometimes stall: each request first gets half the time left,
    // and one that times out is sent once more with the rest.
    virtual bool retriesStalls() const { return false; }
    virtual void find(const LookupPtr &lookup, const QString &term, bool byIsbn, Found found) = 0;
    virtual void copies(const LookupPtr &lookup, const web::Record &record, Copies got) = 0;

    // One request; a failing answer is already named when `got` sees it.
    void send(const LookupPtr &lookup, WebRequest request, Expect expect, std::function<void(Answer)> got);
    // Ends the lookup with `failure` when `answer` is one; true then.
    bool failed(const LookupPtr &lookup, const Answer &answer);
    void fail(const LookupPtr &lookup, const web::ParseError &error);
    void finish(const LookupPtr &lookup, HoldingsOutcome outcome);
    QUrl url(const QString &path, const QList<std::pair<QString, QString>> &query = {}) const;
    QList<std::pair<QByteArray, QByteArray>> refererHeaders() const;

    HoldingsSource m_source;
    std::shared_ptr<WebFetcher> m_fetcher;
    web::BranchFilter m_filter;

private:
    void search(const LookupPtr &lookup, QStringList terms, bool byTitle);
    void sendOnce(const LookupPtr &lookup, WebRequest request, Expect expect, bool retry,
                  std::function<void(Answer)> got);
};

// Builds the provider of a web catalogue source.
std::unique_ptr<HoldingsProvider> makeWebCatalogue(const HoldingsSource &source, std::shared_ptr<WebFetcher> fetcher);

// A source that must not be asked (credentials over plain http): every lookup fails
// with the reason, which probe shows.
class RefusedSource final : public QObject, public HoldingsProvider
{
public:
    RefusedSource(QString label, QString reason)
        : m_label(std::move(label))
        , m_reason(std::move(reason))
    {
    }
    void lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done) override;
    QString protocolLabel() const override { return m_label; }

private:
    QString m_label, m_reason;
};

} // namespace lendwise::service
