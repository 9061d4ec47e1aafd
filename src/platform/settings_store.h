#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The per-user key-value store behind the reader's choices: a thin layer over QSettings
// (organisation and application "Lendwise", native format). Reads are strict about types: a
// value of another type reads as absent. Every write reaches the disk at once.
class SettingsStore
{
public:
    // The user's store; on Linux $XDG_CONFIG_HOME/Lendwise/Lendwise.conf.
    SettingsStore();
    // A store in one INI file, for tests and tools.
    explicit SettingsStore(const QString &filePath);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    bool contains(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QStringList> stringArray(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setStringArray(const QString &key, const QStringList &value);
    void setBoolean(const QString &key, bool value);
    void setData(const QString &key, const QByteArray &value);
    void remove(const QString &key);

    QString fileName() const;

private:
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings;
};
