#include "server/answer_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// The first line of an answer file: the format, the moment it was saved and its key, so that
// a file names its own answer and a hash collision can never hand out another one.
constexpr QByteArrayView kMagic = "LWA1 ";
constexpr QStringView kSuffix = u".answer";

QByteArray header(const QString &key, const QDateTime &savedAt)
{
    return kMagic.toByteArray() + QByteArray::number(savedAt.toMSecsSinceEpoch()) + ' '
        + QUrl::toPercentEncoding(key) + '\n';
}

} // namespace

QString AnswerStore::defaultDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + u"/Lendwise/Answers"_s;
}

AnswerStore::AnswerStore(QString directory, Limits limits, Clock clock)
    : m_directory(std::move(directory))
    , m_limits(limits)
    , m_clock(std::move(clock))
{
    // A failure leaves the store empty: answers are then kept in no place, and none is shown.
    QDir dir;
    dir.mkpath(m_directory);
    dir.setPath(m_directory);
    const QFileInfoList files = dir.entryInfoList({u"*"_s + kSuffix}, QDir::Files);
    for (const QFileInfo &info : files) {
        const Entry entry{info.size(), info.lastModified().toMSecsSinceEpoch()};
        m_entries.insert(info.fileName(), entry);
        m_bytes += entry.size;
    }
    // Limits may have shrunk since the folder was written.
    trim(QString());
}

QDateTime AnswerStore::now() const
{
    return m_clock ? m_clock().toUTC() : QDateTime::currentDateTimeUtc();
}

QString AnswerStore::fileName(const QString &key) const
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(40))
        + kSuffix;
}

void AnswerStore::save(const QString &key, const QByteArray &body)
{
    const QDateTime moment = now();
    const QByteArray head = header(key, moment);
    const QString name = fileName(key);
    const qint64 size = head.size() + body.size();
    if (size > m_limits.maxBytes) {
        // An older answer for the key would now be the wrong one to show.
        forget(name);
        return;
    }
    const QString path = m_directory + u'/' + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || file.write(body) != body.size()
        || !file.commit())
        return;
    // Its first use is now, by the store's clock, as every later one.
    QFile written(path);
    if (written.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        written.setFileTime(moment, QFileDevice::FileModificationTime);
    if (const auto old = m_entries.constFind(name); old != m_entries.cend())
        m_bytes -= old->size;
    m_entries.insert(name, Entry{size, moment.toMSecsSinceEpoch(), ++m_uses});
    m_bytes += size;
    trim(name);
}

std::optional<SavedAnswer> AnswerStore::load(const QString &key)
{
    const QString name = fileName(key);
    if (!m_entries.contains(name))
        return std::nullopt;
    QFile file(m_directory + u'/' + name);
    if (!file.open(QIODevice::ReadWrite)) {
        forget(name);
        return std::nullopt;
    }
    const QByteArray line = file.readLine(64 * 1024);
    // "LWA1 <ms> <key>\n"
    const QByteArray expectedKey = QUrl::toPercentEncoding(key);
    bool ok = line.startsWith(kMagic) && line.endsWith('\n');
    const qsizetype space = ok ? line.indexOf(' ', kMagic.size()) : -1;
    qint64 savedMs = 0;
    if (space > 0) {
        savedMs = line.sliced(kMagic.size(), space - kMagic.size()).toLongLong(&ok);
        ok = ok && line.sliced(space + 1).chopped(1) == expectedKey;
    } else {
        ok = false;
    }
    if (!ok) {
        file.close();
        forget(name);
        return std::nullopt;
    }
    SavedAnswer answer{file.readAll(), QDateTime::fromMSecsSinceEpoch(savedMs, Qt::UTC)};
    // Its use is its modification time, on disk for the next start.
    const QDateTime used = now();
    file.setFileTime(used, QFileDevice::FileModificationTime);
    Entry &entry = m_entries[name];
    entry.usedAt = used.toMSecsSinceEpoch();
    entry.use = ++m_uses;
    return answer;
}

void AnswerStore::forget(const QString &file)
{
    const auto it = m_entries.constFind(file);
    if (it != m_entries.cend()) {
        m_bytes -= it->size;
        m_entries.erase(it);
    }
    QFile::remove(m_directory + u'/' + file);
}

void AnswerStore::trim(const QString &keep)
{
    if (m_entries.size() <= m_limits.maxAnswers && m_bytes <= m_limits.maxBytes)
        return;
    QList<std::tuple<qint64, quint64, QString>> order;
    order.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key() != keep)
            order.append({it->usedAt, it->use, it.key()});
    }
    // Oldest use first, in the order of this process's uses within one millisecond; the
    // folder's own ties by name, so that the order does not depend on the hash.
    std::sort(order.begin(), order.end());
    for (const auto &[usedAt, use, file] : std::as_const(order)) {
        if (m_entries.size() <= m_limits.maxAnswers && m_bytes <= m_limits.maxBytes)
            break;
        forget(file);
    }
}
