#pragma once

#include "records/records.h"
#include "server/backend.h"

#include <QObject>
#include <QVariant>

#include <optional>

// Asks the server once, after start-up, whether a newer version than this one is out.
class UpdateCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant updateAvailable READ updateAvailableValue NOTIFY updateAvailableChanged)

public:
    UpdateCheck(Backend backend, QString appVersion, QObject *parent = nullptr);

    // Queues the one request; a failed or older answer leaves nothing on offer.
    void start();

    const std::optional<AppVersionResponse> &updateAvailable() const { return m_updateAvailable; }
    QVariant updateAvailableValue() const;

Q_SIGNALS:
    void updateAvailableChanged();

private:
    QCoro::Task<> run();

    Backend m_backend;
    QString m_appVersion;
    std::optional<AppVersionResponse> m_updateAvailable;
};
