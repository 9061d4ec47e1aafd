#pragma once

#include "providers/holdingsprovider.h"
#include "providers/holdingssource.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

namespace lendwise::service {

class UpstreamSlots;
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

    // The provider for a library whose stored settings are `config`; nothing when the
    // settings do not read (then the library answers from its imported copies).
    HoldingsProvider *provider(const QString &library, const QByteArray &config);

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
};

// Builds the provider for one remote source.
std::unique_ptr<HoldingsProvider> makeProvider(const HoldingsSource &source, std::optional<Credentials> credentials);

} // namespace lendwise::service
