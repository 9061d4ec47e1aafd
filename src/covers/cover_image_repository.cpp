#include "covers/cover_image_repository.h"

#include "covers/cover_decoding.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

// One running download, shared by every caller that asks for its key meanwhile.
class PendingCover : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::optional<QByteArray> bytes;

    void finish(std::optional<QByteArray> result)
    {
        bytes = std::move(result);
        done = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

namespace {

constexpr qsizetype minimumCoverBytes = 257;
constexpr qsizetype maximumCoverBytes = 8'388'608;

struct CachedFile
{
    std::optional<QByteArray> bytes;
    bool decodes = false;
    bool stale = true;
};

// Missing file, or no readable time: stale. Exactly the interval old is still fresh.
bool fileIsStale(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return true;
    return modified.msecsTo(now) > CoverImageRepository::refreshIntervalSeconds * 1000;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

CachedFile readCachedFile(const QString &path, const QDateTime &now)
{
    CachedFile cached;
    cached.bytes = readFile(path);
    if (cached.bytes) {
        cached.decodes = decodeCoverImage(*cached.bytes).has_value();
        cached.stale = fileIsStale(path, now);
    }
    return cached;
}

bool decodes(const QByteArray &bytes)
{
    return decodeCoverImage(bytes).has_value();
}

// Readers never see a half-written cover; a failed write leaves the old file alone.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void removeFilesOlderThan(const QString &directory, const QDateTime &cutoff)
{
    const QDir dir(directory);
    if (!dir.exists())
        return;
    // Only plain files: the directory holds nothing else of ours, and a directory found there
    // (or a link to one) is not ours to delete.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            continue;
        if (modified < cutoff)
            QFile::remove(entry.filePath());
    }
}

// The fetch's rules for an answer: HTTP 2xx, 257 bytes to 8 MiB, an image/ content type.
// Whether the body decodes is checked off this thread by the caller.
QCoro::Task<std::optional<QByteArray>> requestCover(const HttpClient *http, QUrl url, Timing::ms timeout)
{
    QNetworkRequest request = http->request(url, timeout);
    request.setRawHeader(QByteArrayLiteral("Accept"),
                         QByteArrayLiteral("image/avif,image/webp,image/jpeg,image/png,*/*;q=0.8"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    HttpResponse response;
    try {
        const CancelToken never;
        response = co_await http->get(request, never, maximumCoverBytes);
    } catch (const LendwiseError &) {
        co_return std::nullopt;
    }
    if (!response.isHttp || response.status < 200 || response.status > 299)
        co_return std::nullopt;
    if (response.body.size() < minimumCoverBytes || response.body.size() > maximumCoverBytes)
        co_return std::nullopt;
    if (!response.header("Content-Type").toLower().startsWith("image/"))
        co_return std::nullopt;
    co_return response.body;
}

// Unihan ideographs with a numeric value (kPrimaryNumeric, kAccountingNumeric and the common
// kOtherNumeric ones); QChar's categories miss them because they are letters.
bool isHanNumeral(char32_t c)
{
    static constexpr char32_t numerals[] = {
        U'〇', U'零', U'一', U'二', U'三', U'四', U'五', U'六', U'七', U'八', U'九', U'十', U'百', U'千', U'万', U'萬',
        U'亿', U'億', U'兆', U'京', U'两', U'兩', U'廿', U'卅', U'卌', U'壹', U'贰', U'貳', U'弐', U'叁', U'參', U'参',
        U'肆', U'伍', U'陆', U'陸', U'柒', U'捌', U'玖', U'拾', U'佰', U'仟', U'貮', U'弍', U'弎', U'幺',
    };
    return std::find(std::begin(numerals), std::end(numerals), c) != std::end(numerals);
}

bool hasNumericType(char32_t c)
{
    return QChar::isNumber(c) || isHanNumeral(c);
}

} // namespace

CoverImageRepository::CoverImageRepository(const HttpClient *http, QUrl serverBaseUrl, const Timing &timing,
                                           QString cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_serverBaseUrl(std::move(serverBaseUrl))
    , m_timing(timing)
    , m_cacheDirectory(std::move(cacheDirectory))
{
    // Two workers: a slow disk never queues every cover behind one read.
    m_workers.setMaxThreadCount(2);
    m_workers.setObjectName(u"CoverWorkers"_s);
    // A failure leaves covers in memory only.
    QDir().mkpath(m_cacheDirectory);
}

CoverImageRepository::~CoverImageRepository() = default;

QString CoverImageRepository::defaultCacheDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + u"/Lendwise/RecommendationCovers"_s;
}

const QString &CoverImageRepository::cacheDirectory() const
{
    return m_cacheDirectory;
}

QString CoverImageRepository::filePath(const QString &key) const
{
    return m_cacheDirectory + u'/' + key + u".cover"_s;
}

QDateTime CoverImageRepository::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString CoverImageRepository::stableHash(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16);
}

QString CoverImageRepository::cacheKey(const Book &book)
{
    QString digits;
    for (const char32_t c : book.isbn.toUcs4())
        if (hasNumericType(c))
            digits += QString::fromUcs4(&c, 1);
    if (!digits.isEmpty())
        return u"isbn-"_s + digits;
    return u"url-"_s + stableHash(book.coverUrl.value_or(book.bookId));
}

std::optional<QUrl> CoverImageRepository::approvedURL(const std::optional<QString> &text) const
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (url.scheme().toLower() != u"https"_s)
        return std::nullopt;
    const QString host = url.host();
    if (host.isEmpty() || host.compare(m_serverBaseUrl.host(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QByteArray>> CoverImageRepository::data(Book book)
{
    const QString key = cacheKey(book);
    const QString file = filePath(key);

    if (const auto found = m_memory.constFind(key); found != m_memory.constEnd()) {
        // Answer at once; the staleness check needs the disk, so it follows on its own.
        const QByteArray bytes = *found;
        refreshIfStale(book, key, file);
        co_return bytes;
    }

    QPointer<CoverImageRepository> self(this);
    const CachedFile cached = co_await QtConcurrent::run(&m_workers, readCachedFile, file, now());
    if (!self)
        co_return std::nullopt;
    // Another caller may have filled memory meanwhile, possibly with a newer download.
    if (const auto found = m_memory.constFind(key); found != m_memory.constEnd())
        co_return *found;
    if (cached.bytes && cached.decodes) {
        m_memory.insert(key, *cached.bytes);
        if (cached.stale)
            scheduleRefresh(book, key, file);
        co_return cached.bytes;
    }
    co_return co_await download(std::move(book), key, file, false);
}

QCoro::Task<> CoverImageRepository::refreshIfStale(Book book, QString key, QString file)
{
    QPointer<CoverImageRepository> self(this);
    const bool stale = co_await QtConcurrent::run(&m_workers, fileIsStale, file, now());
    if (self && stale)
        scheduleRefresh(book, key, file);
}

void CoverImageRepository::scheduleRefresh(const Book &book, const QString &key, const QString &file)
{
    if (m_inFlight.contains(key))
        return;
    // Holds the repository weakly; the caller does not wait.
    refresh(QPointer<CoverImageRepository>(this), book, key, file);
}

QCoro::Task<> CoverImageRepository::refresh(QPointer<CoverImageRepository> self, Book book, QString key, QString file)
{
    if (!self)
        co_return;
    co_await self->download(std::move(book), std::move(key), std::move(file), true);
}

QCoro::Task<std::optional<QByteArray>> CoverImageRepository::download(Book book, QString key, QString file, bool force)
{
    if (!force) {
        if (const auto found = m_memory.constFind(key); found != m_memory.constEnd())
            co_return *found;
    }
    const std::optional<QUrl> url = approvedURL(book.coverUrl);
    if (!url)
        co_return std::nullopt;

    std::shared_ptr<PendingCover> pending = m_inFlight.value(key);
    if (!pending) {
        pending = std::make_shared<PendingCover>();
        m_inFlight.insert(key, pending);
        runFetch(QPointer<CoverImageRepository>(this), *url, key, file, pending);
    }
    QPointer<CoverImageRepository> self(this);
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingCover::finished);
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, and these bytes are
    // shared with every other waiter.
    const std::optional<QByteArray> fetched = pending->bytes;
    if (fetched || !self)
        co_return fetched;

    if (const auto found = m_memory.constFind(key); found != m_memory.constEnd())
        co_return *found;
    // Whatever the file holds: the views decode it themselves and show the placeholder.
    const std::optional<QByteArray> onDisk = co_await QtConcurrent::run(&m_workers, readFile, file);
    co_return onDisk;
}

QCoro::Task<> CoverImageRepository::runFetch(QPointer<CoverImageRepository> self, QUrl url, QString key, QString file,
                                             std::shared_ptr<PendingCover> pending)
{
    std::optional<QByteArray> accepted;
    const std::optional<QByteArray> body
        = co_await requestCover(self->m_http, url, self->m_timing.coverDownloadTimeout);
    if (body && self) {
        const bool ok = co_await QtConcurrent::run(&self->m_workers, decodes, *body);
        if (ok)
            accepted = body;
    }
    if (accepted && self) {
        // In memory before the write, so that callers arriving meanwhile are answered at once.
        self->m_memory.insert(key, *accepted);
        co_await QtConcurrent::run(&self->m_workers, writeAtomically, file, *accepted);
    }
    // The key stays in flight until the file is written, so no refresh starts on a file
    // that is still being replaced.
    if (self && self->m_inFlight.value(key) == pending)
        self->m_inFlight.remove(key);
    pending->finish(std::move(accepted));
}

QCoro::Task<> CoverImageRepository::removeExpiredFiles()
{
    const QDateTime cutoff = now().addSecs(-retentionIntervalSeconds);
    co_await QtConcurrent::run(&m_workers, removeFilesOlderThan, m_cacheDirectory, cutoff);
}

#include "cover_image_repository.moc"
