#include "settings_store.h"

using namespace Qt::StringLiterals;

SettingsStore::SettingsStore()
    : m_settings(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Lendwise"_s, u"Lendwise"_s))
{
}

SettingsStore::SettingsStore(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    const QVariant value = m_settings->value(key);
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
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant value = m_settings->value(key);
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
    const QVariant value = m_settings->value(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<bool> SettingsStore::boolean(const QString &key) const
{
    const QVariant value = m_settings->value(key);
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
    m_settings->remove(key);
    m_settings->sync();
}

void SettingsStore::write(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}
