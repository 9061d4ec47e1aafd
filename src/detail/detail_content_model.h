/*
 * Declares the object QML binds the detail body to. The writable properties are its inputs, and
 * the read-only ones are answers computed from them. Inputs that feed the same group of answers
 * share a notify signal, so one change makes QML read that whole group again. A new property must
 * therefore name the signal that its inputs emit, or its bindings go stale.
 */
#pragma once

#include "records/records.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the detail body shows for one book, from the book, the model's holdings state and the
// width the body is offered.
class DetailContentModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant book READ bookValue WRITE setBook NOTIFY bookChanged)
    Q_PROPERTY(QString libraryName READ libraryName WRITE setLibraryName NOTIFY holdingsChanged)
    Q_PROPERTY(bool polling READ polling WRITE setPolling NOTIFY holdingsChanged)
    Q_PROPERTY(QVariant job READ jobValue WRITE setJob NOTIFY holdingsChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage WRITE setHasErrorMessage NOTIFY holdingsChanged)
    Q_PROPERTY(QDateTime holdingUpdatedAt READ holdingUpdatedAt WRITE setHoldingUpdatedAt NOTIFY holdingsChanged)
    // The outcome is a kept answer from that moment (invalid: a check just made).
    Q_PROPERTY(QDateTime keptAt READ keptAt WRITE setKeptAt NOTIFY holdingsChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    // The desktop's text size over the design's (TextSizes.scale).
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY widthChanged)
    Q_PROPERTY(int copyFeedback READ copyFeedback WRITE setCopyFeedback NOTIFY copyFeedbackChanged)

    Q_PROPERTY(bool twoColumns READ twoColumns NOTIFY widthChanged)
    Q_PROPERTY(double leftColumnWidth READ leftColumnWidth NOTIFY widthChanged)

    Q_PROPERTY(QString title READ title NOTIFY bookChanged)
    Q_PROPERTY(bool showRating READ showRating NOTIFY bookChanged)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY bookChanged)
    Q_PROPERTY(QString authorText READ authorText NOTIFY bookChanged)
    Q_PROPERTY(QString publisherText READ publisherText NOTIFY bookChanged)
    Q_PROPERTY(QString pubdateText READ pubdateText NOTIFY bookChanged)
    Q_PROPERTY(QString isbnText READ isbnText NOTIFY bookChanged)
    // The overview's labels as shown, for the width of their column.
    Q_PROPERTY(QStringList overviewLabels READ overviewLabels CONSTANT)
    Q_PROPERTY(bool canCopyIsbn READ canCopyIsbn NOTIFY bookChanged)
    Q_PROPERTY(QString coverAccessibleName READ coverAccessibleName NOTIFY bookChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY bookChanged)
    Q_PROPERTY(bool hasIntro READ hasIntro NOTIFY bookChanged)
    Q_PROPERTY(bool isbnCopied READ isbnCopied NOTIFY isbnCopiedChanged)
    Q_PROPERTY(QString isbnCopySymbol READ isbnCopySymbol NOTIFY isbnCopiedChanged)
    Q_PROPERTY(bool introExpanded READ introExpanded WRITE setIntroExpanded NOTIFY introExpandedChanged)
    Q_PROPERTY(QString introToggleText READ introToggleText NOTIFY introExpandedChanged)
    Q_PROPERTY(QString introStateText READ introStateText NOTIFY introExpandedChanged)

    Q_PROPERTY(State holdingsState READ holdingsState NOTIFY holdingsChanged)
    Q_PROPERTY(QString holdingsTitle READ holdingsTitle NOTIFY holdingsChanged)
    // The title's two parts, so that a long name elides and the suffix stays.
    Q_PROPERTY(QString holdingsLibraryName READ libraryName NOTIFY holdingsChanged)
    Q_PROPERTY(QString holdingsTitleSuffix READ holdingsTitleSuffix CONSTANT)
    Q_PROPERTY(bool showHeaderProgress READ polling NOTIFY holdingsChanged)
    Q_PROPERTY(QString headerDetail READ headerDetail NOTIFY holdingsChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY holdingsChanged)
    Q_PROPERTY(QVariant firstResult READ firstResult NOTIFY holdingsChanged)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY holdingsChanged)
    Q_PROPERTY(QString nothingText READ nothingText NOTIFY holdingsChanged)
    Q_PROPERTY(bool offersCheck READ offersCheck NOTIFY holdingsChanged)
    Q_PROPERTY(QString keptNote READ keptNote NOTIFY holdingsChanged)

public:
    // Repeats DetailTexts::HoldingsState value for value so that QML can name the states. A state
    // added there needs one here and a case in holdingsState().
    enum class State { Progress, Card, Error, Nothing };
    Q_ENUM(State)

    explicit DetailContentModel(QObject *parent = nullptr);

    // The variant carries a copy, so changing it does not reach m_book; a new book has to go
    // through setBook().
    QVariant bookValue() const { return QVariant::fromValue(m_book); }
    // The property system uses this overload, which unpacks the variant and forwards to the typed
    // one, where the comparison and the signal are. The two setJob() overloads are split the same
    // way.
    void setBook(const QVariant &value);
    void setBook(const Book &book);
    const QString &libraryName() const { return m_libraryName; }
    void setLibraryName(const QString &name);
    bool polling() const { return m_polling; }
    void setPolling(bool polling);
    QVariant jobValue() const;
    void setJob(const QVariant &value);
    void setJob(const std::optional<JobStatus> &job);
    bool hasErrorMessage() const { return m_hasError; }
    void setHasErrorMessage(bool hasError);
    const QDateTime &holdingUpdatedAt() const { return m_updatedAt; }
    void setHoldingUpdatedAt(const QDateTime &moment);
    const QDateTime &keptAt() const { return m_keptAt; }
    void setKeptAt(const QDateTime &moment);
    double width() const { return m_width; }
    void setWidth(double width);
    double textScale() const { return m_textScale; }
    void setTextScale(double scale);
    int copyFeedback() const { return m_copyFeedback; }
    // In milliseconds. A new value applies from the next copy; a timer already running keeps its
    // own.
    void setCopyFeedback(int ms);

    // This and leftColumnWidth() take the same two inputs, width and text scale, so the layout
    // decision and the column's width rest on the same state.
    bool twoColumns() const;
    double leftColumnWidth() const;

    // Passed on as it is, without the orDash() step that the author, publisher, date and ISBN
    // texts go through.
    const QString &title() const { return m_book.title; }
    bool showRating() const;
    QString ratingText() const;
    QString authorText() const;
    QString publisherText() const;
    QString pubdateText() const;
    QString isbnText() const;
    static QStringList overviewLabels();
    // Tests the book's own ISBN and not isbnText(), which has been through orDash() and is meant
    // for display. copyIsbn() copies that same raw value.
    bool canCopyIsbn() const { return !m_book.isbn.isEmpty(); }
    QString coverAccessibleName() const;
    QString intro() const;
    // Asks intro() and not the raw field, so the section's visibility follows the trimmed text
    // that is shown.
    bool hasIntro() const { return !intro().isEmpty(); }
    // Has no public setter: only copyIsbn() and the timer it starts change it.
    bool isbnCopied() const { return m_isbnCopied; }
    QString isbnCopySymbol() const;
    bool introExpanded() const { return m_introExpanded; }
    void setIntroExpanded(bool expanded);
    QString introToggleText() const;
    QString introStateText() const;

    // Worked out from the polling flag, the job and the error flag at each read; it is not stored,
    // so it cannot drift from them.
    State holdingsState() const;
    QString holdingsTitle() const;
    // Static, as it does not depend on the library; holdingsTitle() appends it to the name.
    static QString holdingsTitleSuffix();
    QString headerDetail() const;
    QString progressText() const;
    QVariant firstResult() const;
    QString updatedText() const;
    QString nothingText() const;
    bool offersCheck() const;
    // "离线 · 3 小时前的结果" for a kept outcome, empty for a current one.
    QString keptNote() const;

    // Returns whether the text was copied, so the caller can react to a failure; on success
    // isbnCopied turns true for copyFeedback milliseconds.
    Q_INVOKABLE bool copyIsbn();

Q_SIGNALS:
    void bookChanged();
    // Shared by the library name, polling, job, error flag and both moments. Setting several of
    // them in a row emits it several times, and bindings may see the states in between.
    void holdingsChanged();
    // Emitted for a new text scale as well as for a new width.
    void widthChanged();
    void copyFeedbackChanged();
    void isbnCopiedChanged();
    void introExpandedChanged();

private:
    // Signals only on a real change, so the copy and its timer can both call it freely.
    void setIsbnCopied(bool copied);

    Book m_book;
    QString m_libraryName;
    bool m_polling = false;
    // Empty means no job at all, which differs from a job with no results: firstResult() treats
    // them alike, but holdingsState() and headerDetail() pass the optional on as it is.
    std::optional<JobStatus> m_job;
    bool m_hasError = false;
    // Invalid until set, and updatedText() is then empty.
    QDateTime m_updatedAt;
    QDateTime m_keptAt;
    // Stays 0 until the view reports a width; setWidth() compares with an offset because of this
    // value.
    double m_width = 0;
    // 1 is the design's own text size. Being away from 0, it can be compared with plain
    // qFuzzyCompare().
    double m_textScale = 1;
    int m_copyFeedback = 1500;
    bool m_isbnCopied = false;
    bool m_introExpanded = false;
};
