/*
 * Finds or builds the provider that answers for a remote library, and shares what several
 * libraries have in common. provider() first checks the entry kept for the library, reads the
 * settings when they have changed, and then takes one of two paths: a web catalogue over the
 * single shared fetcher, or a thin LibraryOnTarget over a Z39.50 or SRU target found through
 * target(). Entries own their providers, while m_targets only watches the targets through weak
 * pointers.
 */
#include "providers/providerregistry.h"

#include "providers/http/webcatalogue.h"
#include "providers/zoomprovider.h"
#include "store/catalogue.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace lendwise::service {

std::unique_ptr<HoldingsProvider> makeProvider(const HoldingsSource &source, std::optional<Credentials> credentials)
{
    switch (source.kind) {
    case HoldingsSource::Kind::Z3950:
        return std::make_unique<Z3950Provider>(source, std::move(credentials));
    case HoldingsSource::Kind::Sru:
        return std::make_unique<SruProvider>(source, std::move(credentials));
    default:
        break;
    }
    return nullptr;
}

ProviderRegistry::ProviderRegistry(QHash<QString, Credentials> credentials, UpstreamSlots *upstreamSlots,
                                   QObject *parent)
    : QObject(parent)
    , m_credentials(std::move(credentials))
    , m_slots(upstreamSlots)
{
}

// Defined here, where WebTiming is complete: the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
ProviderRegistry::~ProviderRegistry() = default;

void ProviderRegistry::setWebTiming(const WebTiming &timing)
{
    m_webTiming = std::make_unique<WebTiming>(timing);
}

// The operator contact and the timing are read once, when the first call creates the fetcher;
// setting either later does not change it.
WebFetcher &ProviderRegistry::webFetcher()
{
    if (!m_web)
        m_web = std::make_shared<WebFetcher>(WebFetcher::userAgentFor(m_operatorContact),
                                             m_webTiming ? *m_webTiming : WebTiming{});
    return *m_web;
}

bool ProviderRegistry::answersFromCatalogue(const LibraryRecord &library)
{
    return library.holdingsSource.isEmpty();
}

std::optional<LocalProvider> ProviderRegistry::providerAtHand(const LibraryRecord &library, Catalogue &catalogue,
                                                             const EditionRecord *edition)
{
    if (!answersFromCatalogue(library))
        return std::nullopt;
    return std::optional<LocalProvider>(std::in_place, catalogue, library.code, edition);
}

// The registry keeps ownership of the returned pointer. Settings that are empty or do not read
// give null and leave an earlier entry in place.
HoldingsProvider *ProviderRegistry::provider(const QString &library, const QByteArray &config)
{
    if (config.isEmpty())
        return nullptr;
    // Settings are compared byte for byte, so the same JSON with other spacing builds a new
    // provider.
    if (const auto it = m_entries.constFind(library); it != m_entries.constEnd() && (*it)->config == config)
        return (*it)->provider.get();
    QString problem;
    const auto source = readHoldingsSource(QJsonDocument::fromJson(config).object(), &problem);
    if (!source || !source->remote())
        return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->config = config;
    const auto credentials = m_credentials.constFind(library);
    if (source->web()) {
        // Called for its effect: m_web must be set before it is handed to makeWebCatalogue()
        // below.
        webFetcher();
        if (credentials != m_credentials.constEnd() && source->baseUrl.scheme() != u"https")
            entry->provider = std::make_unique<RefusedSource>(
                QStringLiteral("图书馆系统"),
                QStringLiteral("credentials are never sent over plain http: use an https base_url or remove the "
                               "library's credentials"));
        else
            entry->provider = makeWebCatalogue(*source, m_web);
    } else {
        entry->provider = std::make_unique<LibraryOnTarget>(
            target(*source,
                   credentials == m_credentials.constEnd() ? std::nullopt : std::optional<Credentials>(*credentials)),
            source->mapping, source->branch);
    }
    // A provider replaced by new settings may still have lookups in flight whose readers
    // wait for them: it is kept, idle, rather than destroyed under them.
    if (auto old = m_entries.take(library))
        m_retired.push_back(std::move(old));
    m_entries.insert(library, entry);
    return entry->provider.get();
}

std::shared_ptr<ZoomProvider> ProviderRegistry::target(const HoldingsSource &source,
                                                       const std::optional<Credentials> &credentials)
{
    // Everything but the item fields and the branch decides what is asked and how.
    HoldingsSource common = source;
    // With both reset, two branches of one system get the same key; LibraryOnTarget supplies them
    // again at each lookup.
    common.mapping = HoldingsSource().mapping;
    common.branch.clear();
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(QJsonDocument(holdingsSourceJson(common)).toJson(QJsonDocument::Compact));
    // The NUL before each part keeps user "ab" with password "c" apart from user "a" with password
    // "bc".
    if (credentials)
        key.addData(QByteArray('\0' + credentials->user.toUtf8() + '\0' + credentials->password.toUtf8()));
    const QByteArray id = key.result();
    // An unknown id gives an empty weak pointer, and a target nobody holds any more an expired
    // one; both lock to null, and a new target is made.
    if (auto existing = m_targets.value(id).lock())
        return existing;
    std::shared_ptr<ZoomProvider> made;
    if (source.kind == HoldingsSource::Kind::Sru)
        made = std::make_shared<SruProvider>(common, credentials);
    else
        made = std::make_shared<Z3950Provider>(common, credentials);
    made->setUpstreamSlots(m_slots);
    m_targets.insert(id, made);
    return made;
}

} // namespace lendwise::service
