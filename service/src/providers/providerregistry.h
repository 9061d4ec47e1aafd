#pragma once

#include "providers/holdingsprovider.h"
#include "providers/holdingssource.h"
#include "providers/localprovider.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

namespace lendwise::service {

struct LibraryRecord;
class UpstreamSlots;
class WebFetcher;
struct WebTiming;
class ZoomProvider;

// One provider per remote library, built from its stored source settings and kept for as
// long as those settings stay the same. Libraries on the same target (branches of one
// shared system) share its connections, its in-flight limit and its pause.
class ProviderRegistry : public QObject
{
public:
    // `upstreamSlots`, when given, bounds the requests to each target across every process that
    // shares it (see ZoomProvider::setUpstreamSlots).
    explicit ProviderRegistry(QHash<QString, Credentials> credentials = {}, UpstreamSlots *upstreamSlots = nullptr,
                              QObject *parent = nullptr);
    ~ProviderRegistry() override;

    // Which provider answers `library`, decided from its record alone so that any thread may
    // ask without a hop. Its imported copies are returned here, made for one request over
    // the calling thread's `catalogue` (`edition`: our record of the book, when we have one).
    // Nothing when its stored source settings name its own system: that is provider()'s, on
    // this registry's thread. Settings that no longer read still do: such a library imported
    // no copies, so its answer is a failure to read them, never "not held".
    static std::optional<LocalProvider> providerAtHand(const LibraryRecord &library, Catalogue &catalogue,
                                                       const EditionRecord *edition);
    // Whether `library`'s answers change only with an import: those of its imported copies.
    static bool answersFromCatalogue(const LibraryRecord &library);
    // The provider for a library whose stored settings are `config`; nothing when the
    // settings do not read.
    HoldingsProvider *provider(const QString &library, const QByteArray &config);

    // Named in the User-Agent of every request to a web catalogue (--operator-contact).
    void setOperatorContact(const QString &contact) { m_operatorContact = contact; }
    // Tests shorten the web catalogues' pauses; set before the first lookup.
    void setWebTiming(const WebTiming &timing);
    // The one fetcher every web catalogue shares, so that politeness holds per host.
    WebFetcher &webFetcher();

private:
    struct Entry
    {
        QByteArray config;
        std::unique_ptr<HoldingsProvider> provider;
    };
    std::shared_ptr<ZoomProvider> target(const HoldingsSource &source, const std::optional<Credentials> &credentials);

    QHash<QString, Credentials> m_credentials;
    UpstreamSlots *m_slots = nullptr;
    QHash<QByteArray, std::weak_ptr<ZoomProvider>> m_targets;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    std::vector<std::shared_ptr<Entry>> m_retired;
    QString m_operatorContact;
    std::unique_ptr<WebTiming> m_webTiming;
    std::shared_ptr<WebFetcher> m_web;
};

// Builds the provider for one remote source.
std::unique_ptr<HoldingsProvider> makeProvider(const HoldingsSource &source, std::optional<Credentials> credentials);

} // namespace lendwise::service
