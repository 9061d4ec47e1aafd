/*
 * Takes a cover from book record to scene graph node. Changes of book, mode, window or visibility
 * pass through updateKey() or updateActivity() to startLoad(), which gives runLoad() a fresh
 * cancel token. The bytes that come back go through decodeForCurrentBox() to runDecode(), which
 * decodes on a thread pool thread, and updatePaintNode() turns the resulting image into a texture.
 * Both coroutines hold the item weakly and check it and their token after waiting, so a late
 * result is dropped rather than shown for the wrong book.
 */
#include "covers/cover_item.h"

#include "covers/cover_decoding.h"
#include "covers/cover_image_repository.h"
#include "covers/cover_views.h"

#include <QCoroFuture>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal placeholderAspect = 0.7;
}

CoverImageItem::CoverImageItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // Starts with the key of the empty book, so that updateKey() has a true value to compare the
    // first book with.
    m_loadKey = loadKey(m_mode, m_book);
}

CoverImageItem::~CoverImageItem()
{
    m_load.cancel();
}

QString CoverImageItem::loadKey(Mode mode, const Book &book)
{
    const QString key = book.bookId + u'|' + book.coverUrlText();
    return mode == Mode::Fit ? u"full|"_s + key : key;
}

// For Fit in a 200 by 200 frame, the shape 0.7 by 1 grows to 140 by 200 and starts at x = 30.
QRectF CoverImageItem::placeholderRect(Mode mode, QSizeF frame)
{
    if (mode == Mode::Fill || frame.isEmpty())
        return QRectF(QPointF(0, 0), frame);
    QSizeF shape(placeholderAspect, 1.0);
    shape.scale(frame, Qt::KeepAspectRatio);
    return QRectF(QPointF((frame.width() - shape.width()) / 2, (frame.height() - shape.height()) / 2), shape);
}

// A 200 by 100 image in a 100 by 100 frame stays 200 by 100 for Fill, at x = -50, and becomes 100
// by 50 for Fit, at y = 25. An empty image or frame gives an empty rectangle, on which
// updatePaintNode() draws nothing.
QRectF CoverImageItem::imageRect(Mode mode, QSizeF frame, QSizeF image)
{
    if (image.isEmpty() || frame.isEmpty())
        return {};
    image.scale(frame, mode == Mode::Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(QPointF((frame.width() - image.width()) / 2, (frame.height() - image.height()) / 2), image);
}

// A 100.5 by 150 frame at ratio 1.25 is 125.625 by 187.5 device pixels and gives a 126 by 188 box.
// A ratio of zero or less counts as 1.
QSize CoverImageItem::decodeBox(QSizeF frame, qreal devicePixelRatio)
{
    if (frame.isEmpty())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return QSize(int(std::ceil(frame.width() * ratio)), int(std::ceil(frame.height() * ratio)));
}

QSize CoverImageItem::currentDecodeBox() const
{
    return decodeBox(size(), window() ? window()->effectiveDevicePixelRatio() : 1.0);
}

QString CoverImageItem::keptBrackets(const QString &title)
{
    static constexpr QStringView opening = u"（([【〔《〈「『"; // i18n: not a text
    static constexpr QStringView closing = u"）)]】〕》〉」』"; // i18n: not a text
    QString out;
    // At most one joiner goes before each character, so twice the length is enough.
    out.reserve(title.size() * 2);
    int depth = 0;
    for (const QChar c : title) {
        const bool closes = closing.contains(c);
        // Inside a bracket, and up to its closing one: no break before this character.
        if (depth > 0 && !out.isEmpty())
            out.append(QChar(0x2060));
        out.append(c);
        if (opening.contains(c))
            ++depth;
        else if (closes && depth > 0)
            --depth;
    }
    return out;
}

void CoverImageItem::setBook(const QVariant &book)
{
    m_book = book.value<Book>();
    Q_EMIT bookChanged();
    // Reloads only when the id or cover URL differs; another title alone updates the bindings and
    // keeps the image.
    updateKey();
}

void CoverImageItem::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
    Q_EMIT placeholderRectChanged();
    update();
    updateKey();
}

void CoverImageItem::setRepository(CoverImageRepository *repository)
{
    m_repository = repository;
    updateActivity();
}

// While the item is off screen only the key is stored; startLoad() reads the current book and mode
// when the item comes back.
void CoverImageItem::updateKey()
{
    const QString key = loadKey(m_mode, m_book);
    if (key == m_loadKey)
        return;
    m_loadKey = key;
    Q_EMIT loadKeyChanged();
    if (m_active)
        startLoad();
}

void CoverImageItem::componentComplete()
{
    // The base call must come first: it makes isComponentComplete() true, which updateActivity()
    // tests.
    QQuickItem::componentComplete();
    // A repository set earlier through setRepository() wins over the engine's.
    if (!m_repository)
        m_repository = coverRepositoryFor(this);
    updateActivity();
}

void CoverImageItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) {
        // A texture belongs to the scene graph of the window it was made for, so a new window
        // needs a new one.
        if (change == ItemSceneChange)
            m_textureDirty = true;
        updateActivity();
    }
}

void CoverImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        Q_EMIT placeholderRectChanged();
        decodeForCurrentBox();
        update();
    }
}

// "On screen": built, in a window and effectively visible.
void CoverImageItem::updateActivity()
{
    // Acts only when this value flips, so several changes that leave the item on screen do not
    // restart its load.
    const bool onScreen = isComponentComplete() && window() && isVisible() && m_repository;
    if (onScreen == m_active)
        return;
    m_active = onScreen;
    if (m_active)
        startLoad();
    else
        cancelLoad();
}

void CoverImageItem::startLoad()
{
    m_load.cancel();
    m_load = CancelToken::create();
    m_bytes.reset();
    m_decodedBox = {};
    // A cancelled decode returns without clearing this flag, so it is cleared here; otherwise the
    // new bytes would never be decoded.
    m_decoding = false;
    setImage({});
    setLoading(true);
    runLoad(QPointer<CoverImageItem>(this), m_repository, m_book, m_load);
}

// Keeps the current image; the next startLoad() drops it.
void CoverImageItem::cancelLoad()
{
    m_load.cancel();
    setLoading(false);
}

// Static, with parameters held by value, because the item may be destroyed while the coroutine
// waits.
QCoro::Task<> CoverImageItem::runLoad(QPointer<CoverImageItem> self, QPointer<CoverImageRepository> repository,
                                      Book book, CancelToken token)
{
    if (!repository)
        co_return;
    const std::optional<QByteArray> bytes = co_await repository->data(std::move(book));
    if (!self || token.isCancelled())
        co_return;
    if (!bytes) {
        self->setLoading(false);
        co_return;
    }
    self->m_bytes = bytes;
    self->decodeForCurrentBox();
}

void CoverImageItem::decodeForCurrentBox()
{
    // One decode runs at a time. A size change during it is picked up by the call at the end of
    // runDecode().
    if (!m_bytes || m_decoding)
        return;
    const QSize box = currentDecodeBox();
    // Not laid out yet: the first real size decodes.
    if (box.isEmpty() || (box == m_decodedBox && !m_image.isNull()))
        return;
    m_decoding = true;
    runDecode(QPointer<CoverImageItem>(this), *m_bytes, box, m_mode, m_load);
}

QCoro::Task<> CoverImageItem::runDecode(QPointer<CoverImageItem> self, QByteArray bytes, QSize box, Mode mode,
                                        CancelToken token)
{
    const Qt::AspectRatioMode aspect = mode == Mode::Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    // Decoding a cover takes milliseconds; the GUI thread only waits for it. The future is made
    // outside the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run(decodeCoverImage, bytes, box, aspect);
    const std::optional<QImage> image = co_await decoding;
    if (!self || token.isCancelled())
        co_return;
    self->m_decoding = false;
    self->m_decodedBox = box;
    if (image)
        self->setImage(*image);
    self->setLoading(false);
    // The frame may have changed size while this decode ran.
    if (image)
        self->decodeForCurrentBox();
}

void CoverImageItem::setImage(QImage image)
{
    if (m_image.isNull() && image.isNull())
        return;
    m_image = std::move(image);
    m_textureDirty = true;
    Q_EMIT imageChanged();
    update();
}

void CoverImageItem::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

// The scene graph calls this on its render thread while the GUI thread is blocked, which is why it
// may read the members. A resize alone keeps the node and texture and only moves the rectangle.
QSGNode *CoverImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    const QRectF target = imageRect(m_mode, size(), m_image.size());
    if (m_image.isNull() || target.isEmpty()) {
        delete node;
        return nullptr;
    }
    // A new image gets a new node, which owns (and later frees) its texture.
    if (m_textureDirty) {
        delete node;
        node = nullptr;
        m_textureDirty = false;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(m_image));
        node->setFiltering(QSGTexture::Linear);
    }
    node->setRect(target);
    node->setSourceRect(QRectF(QPointF(0, 0), m_image.size()));
    return node;
}
