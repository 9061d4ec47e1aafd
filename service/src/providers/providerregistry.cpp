#include "providers/providerregistry.h"

#include "providers/zoomprovider.h"

#include <QJsonDocument>

namespace lendwise::service {

std::unique_ptr<HoldingsProvider> makeProvider(const HoldingsSource &source, std::optional<Credentials> credentials)
{
    switch (source.kind) {
    case HoldingsSource::Kind::Z3950:
        return std::make_unique<Z3950Provider>(source, std::move(credentials));
    case HoldingsSource::Kind::Sru:
        return std::make_unique<SruProvider>(source, std::move(credentials));
    case HoldingsSource::Kind::Local:
        break;
    }
    return nullptr;
}

ProviderRegistry::ProviderRegistry(QHash<QString, Credentials> credentials, QObject *parent)
    : QObject(parent)
    , m_credentials(std::move(credentials))
{
}

ProviderRegistry::~ProviderRegistry() = default;

HoldingsProvider *ProviderRegistry::provider(const QString &library, const QByteArray &config)
{
    if (config.isEmpty())
        return nullptr;
    if (const auto it = m_entries.constFind(library); it != m_entries.constEnd() && (*it)->config == config)
        return (*it)->provider.get();
    QString problem;
    const auto source = readHoldingsSource(QJsonDocument::fromJson(config).object(), &problem);
    if (!source || !source->remote())
        return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->config = config;
    const auto credentials = m_credentials.constFind(library);
    entry->provider = makeProvider(
        *source, credentials == m_credentials.constEnd() ? std::nullopt : std::optional<Credentials>(*credentials));
    // A provider replaced by new settings may still have lookups in flight whose readers
    // wait for them: it is kept, idle, rather than destroyed under them.
    if (auto old = m_entries.take(library))
        m_retired.push_back(std::move(old));
    m_entries.insert(library, entry);
    return entry->provider.get();
}

} // namespace lendwise::service
