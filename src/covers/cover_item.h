#pragma once

#include "platform/tasks.h"
#include "records/records.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class CoverImageRepository;

// The image layer of the cover views: loads the book's cover through the repository and
// draws it filled or fitted. A load starts when the item comes on screen and whenever its load
// key changes; a new load or leaving the screen cancels the running one, and a cancelled load
// never sets the image. The cover is decoded at the size it is shown (the frame times the
// device pixel ratio) with smooth scaling, and decoded again when that size changes.
class CoverImageItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CoverImage)
    Q_PROPERTY(QVariant book READ bookValue WRITE setBook NOTIFY bookChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY bookChanged)
    Q_PROPERTY(QString placeholderTitle READ placeholderTitle NOTIFY bookChanged)
    Q_PROPERTY(QString loadKey READ loadKey NOTIFY loadKeyChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QRectF placeholderRect READ placeholderRect NOTIFY placeholderRectChanged)

public:
    // Fill: the recommendation card's cover, filling the frame (overflow is the caller's to
    // clip). Fit: the whole cover letter-boxed, the detail page's preview.
    enum class Mode { Fill, Fit };
    Q_ENUM(Mode)

    explicit CoverImageItem(QQuickItem *parent = nullptr);
    ~CoverImageItem() override;

    QVariant bookValue() const { return QVariant::fromValue(m_book); }
    void setBook(const QVariant &book);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString title() const { return m_book.title; }
    QString placeholderTitle() const { return keptBrackets(m_book.title); }
    const QString &loadKey() const { return m_loadKey; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize imageSize() const { return m_image.size(); }
    bool loading() const { return m_loading; }
    QRectF placeholderRect() const { return placeholderRect(m_mode, size()); }

    // The title as the placeholder draws it: a bracketed part such as "（精装）" holds together
    // (word joiners between its characters), so that a narrow cover breaks the line before it
    // or after it, never inside.
    static QString keptBrackets(const QString &title);
    // "<bookId>|<coverUrl>" for the card, "full|<bookId>|<coverUrl>" for the preview.
    static QString loadKey(Mode mode, const Book &book);
    // Where the placeholder goes: the whole frame, or for Fit a 0.7 (width to height) shape
    // fitted and centred in it.
    static QRectF placeholderRect(Mode mode, QSizeF frame);
    // Where the image goes: scaled, aspect kept, centred; filling (and overflowing) or fitted.
    static QRectF imageRect(Mode mode, QSizeF frame, QSizeF image);
    // The device-pixel box a cover is decoded for: the frame times the pixel ratio, rounded up.
    static QSize decodeBox(QSizeF frame, qreal devicePixelRatio);

    // Tests and embedders without an engine property may set the repository directly.
    void setRepository(CoverImageRepository *repository);

Q_SIGNALS:
    void bookChanged();
    void modeChanged();
    void loadKeyChanged();
    void imageChanged();
    void loadingChanged();
    void placeholderRectChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    static QCoro::Task<> runLoad(QPointer<CoverImageItem> self, QPointer<CoverImageRepository> repository, Book book,
                                 CancelToken token);
    static QCoro::Task<> runDecode(QPointer<CoverImageItem> self, QByteArray bytes, QSize box, Mode mode,
                                   CancelToken token);
    QSize currentDecodeBox() const;
    // Decodes the loaded bytes for the current box, unless that is done or under way.
    void decodeForCurrentBox();
    void updateKey();
    void updateActivity();
    void startLoad();
    void cancelLoad();
    void setImage(QImage image);
    void setLoading(bool loading);

    Book m_book;
    Mode m_mode = Mode::Fill;
    QString m_loadKey;
    QImage m_image;
    // The loaded cover's bytes (shared with the repository's memory) and the box the shown
    // image, or the decode under way, was made for.
    std::optional<QByteArray> m_bytes;
    QSize m_decodedBox;
    bool m_decoding = false;
    bool m_textureDirty = false;
    bool m_loading = false;
    bool m_active = false;
    CancelToken m_load;
    QPointer<CoverImageRepository> m_repository;
};
