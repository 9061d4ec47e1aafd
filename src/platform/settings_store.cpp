#include "settings_store.h"

#include <QSettings>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

// Owns the QSettings that writes the file, on a thread of its own. Changes queue up while a
// sync runs and go to disk together in the next one.
class SettingsStore::Writer
{
public:
    using Factory = std::unique_ptr<QSettings> (*)(const QString &);

    Writer(QString fileName, Factory factory)
        : m_thread([this, fileName = std::move(fileName), factory] { run(factory(fileName)); })
    {
    }

    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void enqueue(const QString &key, std::optional<QVariant> value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.insert(key, std::move(value));
            ++m_queued;
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_queued;
        m_done.wait(lock, [&] { return m_written >= target; });
    }

private:
    void run(std::unique_ptr<QSettings> settings)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_pending.isEmpty(); });
            if (m_pending.isEmpty() && m_stopping)
                return;
            const auto batch = std::exchange(m_pending, {});
            const quint64 upTo = m_queued;
            lock.unlock();
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                if (it.value())
                    settings->setValue(it.key(), *it.value());
                else
                    settings->remove(it.key());
            }
            settings->sync();
            lock.lock();
            m_written = upTo;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    QHash<QString, std::optional<QVariant>> m_pending;
    quint64 m_queued = 0;
    quint64 m_written = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once everything above exists
};

namespace {

std::unique_ptr<QSettings> userSettings(const QString &)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Lendwise"_s, u"Lendwise"_s);
}

std::unique_ptr<QSettings> fileSettings(const QString &fileName)
{
    return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

QHash<QString, QVariant> readAll(const QSettings &settings)
{
    QHash<QString, QVariant> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

} // namespace

SettingsStore::SettingsStore()
{
    const auto settings = userSettings({});
    m_fileName = settings->fileName();
    m_values = readAll(*settings);
    m_writer = std::make_unique<Writer>(m_fileName, &userSettings);
}

SettingsStore::SettingsStore(const QString &filePath)
{
    const auto settings = fileSettings(filePath);
    m_fileName = settings->fileName();
    m_values = readAll(*settings);
    m_writer = std::make_unique<Writer>(filePath, &fileSettings);
}

SettingsStore::~SettingsStore() = default; // the writer drains its queue before it ends

QString SettingsStore::fileName() const
{
    return m_fileName;
}

void SettingsStore::flush()
{
    m_writer->flush();
}

QVariant SettingsStore::value(const QString &key) const
{
    return m_values.value(key);
}

bool SettingsStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    const QVariant value = SettingsStore::value(key);
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> SettingsStore::stringArray(const QString &key) const
{
    // How an array comes back depends on the format and its length. In INI a list of two or
    // more reads as a QStringList, and the one-element list we write as a QVariantList reads
    // back as that (a one-element QStringList would read as a plain string, which could not be
    // told from a string value). An empty list is stored as "@Invalid()", which reads as an
    // invalid value under a present key; nothing else we write reads that way.
    if (!m_values.contains(key))
        return std::nullopt;
    const QVariant value = SettingsStore::value(key);
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringList();
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QVariantList: {
        QStringList out;
        for (const QVariant &element : value.toList()) {
            if (element.metaType().id() != QMetaType::QString)
                return std::nullopt;
            out.append(element.toString());
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> SettingsStore::data(const QString &key) const
{
    const QVariant value = SettingsStore::value(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<bool> SettingsStore::boolean(const QString &key) const
{
    const QVariant value = SettingsStore::value(key);
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    // INI keeps no types: a boolean comes back as its text.
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == "true"_L1)
            return true;
        if (text == "false"_L1)
            return false;
    }
    return std::nullopt;
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    write(key, value);
}

void SettingsStore::setStringArray(const QString &key, const QStringList &value)
{
    QVariantList list;
    list.reserve(value.size());
    for (const QString &element : value)
        list.append(element);
    write(key, list);
}

void SettingsStore::setBoolean(const QString &key, bool value)
{
    write(key, value);
}

void SettingsStore::setData(const QString &key, const QByteArray &value)
{
    write(key, value);
}

void SettingsStore::remove(const QString &key)
{
    write(key, std::nullopt);
}

void SettingsStore::write(const QString &key, std::optional<QVariant> value)
{
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    m_writer->enqueue(key, std::move(value));
}
