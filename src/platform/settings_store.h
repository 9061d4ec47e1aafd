#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The per-user key-value store behind the reader's choices: a thin layer over QSettings
// (organisation and application "Lendwise", native format). Reads are strict about types: a
// value of another type reads as absent.
//
// Reads and writes are answered from memory at once; the disk writes run on a worker thread,
// coalesced, each one atomic (QSettings writes through a temporary file), so that a write never
// costs the GUI thread a file sync. flush() waits for them; the destructor flushes.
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

    // Returns once every write made so far is on disk.
    void flush();

    QString fileName() const;

private:
    class Writer;

    QVariant value(const QString &key) const;
    void write(const QString &key, std::optional<QVariant> value);

    QString m_fileName;
    QHash<QString, QVariant> m_values;
    std::unique_ptr<Writer> m_writer;
};
