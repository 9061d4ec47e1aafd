#pragma once

#include "platform/tasks.h"
#include "records/records.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class CoverImageRepository;

// The accent colour of a book's cover, for the detail sheet's tint. One run per key
// "<bookId>|<coverUrl>": a new key cancels the old run. Once a colour was found it is only ever
// replaced by another found colour, never reset, so the sheet can animate towards it.
class CoverAccent : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariant book READ bookValue WRITE setBook NOTIFY bookChanged)
    Q_PROPERTY(QString key READ key NOTIFY bookChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(bool hasColor READ hasColor NOTIFY colorChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit CoverAccent(QObject *parent = nullptr);
    ~CoverAccent() override;

    // accentGreen until a cover gives a colour.
    static QColor initialColor() { return QColor::fromRgbF(0.2f, 0.49f, 0.3f, 1.0f); }
    static QString key(const Book &book) { return book.bookId + u'|' + book.coverUrlText(); }

    QVariant bookValue() const { return QVariant::fromValue(m_book); }
    void setBook(const QVariant &book);
    QString key() const { return key(m_book); }
    QColor color() const { return m_color; }
    bool hasColor() const { return m_hasColor; }
    bool running() const { return m_running; }

    void setRepository(CoverImageRepository *repository);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void bookChanged();
    void colorChanged();
    void runningChanged();

private:
    static QCoro::Task<> run(QPointer<CoverAccent> self, QPointer<CoverImageRepository> repository, Book book,
                             CancelToken token);
    void start();
    void setRunning(bool running);

    Book m_book;
    QString m_runKey;
    QColor m_color = initialColor();
    bool m_hasColor = false;
    bool m_running = false;
    bool m_complete = false;
    CancelToken m_run;
    QPointer<CoverImageRepository> m_repository;
};
