/*
 * Turns a book, the state of a holdings check and the offered width into the texts and flags the
 * detail body binds to. Setters store their input and signal a change; the getters derive their
 * answer at each read, mostly through DetailTexts and Holdings, so no derived value is cached.
 * Only copying the ISBN has a timed effect: copyIsbn() raises a flag that a timer lowers again.
 */
#include "detail/detail_content_model.h"
#include "model/kept_answer.h"

#include "detail/detail_texts.h"
#include "detail/holdings.h"
#include "platform/clipboard.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

DetailContentModel::DetailContentModel(QObject *parent)
    : QObject(parent)
{
}

// A variant that holds no Book yields a default one, which empties the page's texts.
void DetailContentModel::setBook(const QVariant &value)
{
    setBook(value.value<Book>());
}

void DetailContentModel::setBook(const Book &book)
{
    if (book == m_book)
        return;
    m_book = book;
    Q_EMIT bookChanged();
}

void DetailContentModel::setLibraryName(const QString &name)
{
    if (name == m_libraryName)
        return;
    m_libraryName = name;
    Q_EMIT holdingsChanged();
}

void DetailContentModel::setPolling(bool polling)
{
    if (polling == m_polling)
        return;
    m_polling = polling;
    Q_EMIT holdingsChanged();
}

// Without a job the variant is invalid, which QML sees as undefined.
QVariant DetailContentModel::jobValue() const
{
    return m_job ? QVariant::fromValue(*m_job) : QVariant();
}

// A value that cannot become a JobStatus, such as undefined, clears the job.
void DetailContentModel::setJob(const QVariant &value)
{
    setJob(value.canConvert<JobStatus>() ? std::optional(value.value<JobStatus>()) : std::nullopt);
}

// Unlike the other setters this one does not compare, so setting an equal job signals again.
void DetailContentModel::setJob(const std::optional<JobStatus> &job)
{
    m_job = job;
    Q_EMIT holdingsChanged();
}

void DetailContentModel::setHasErrorMessage(bool hasError)
{
    if (hasError == m_hasError)
        return;
    m_hasError = hasError;
    Q_EMIT holdingsChanged();
}

void DetailContentModel::setHoldingUpdatedAt(const QDateTime &moment)
{
    // Validity is compared as well because updatedText() depends on it: an invalid moment shows no
    // text.
    if (moment == m_updatedAt && moment.isValid() == m_updatedAt.isValid())
        return;
    m_updatedAt = moment;
    Q_EMIT holdingsChanged();
}

void DetailContentModel::setWidth(double width)
{
    // qFuzzyCompare() is relative and has no tolerance at 0, the starting width. Adding 1 supplies
    // it: 0 against 1e-14 would count as a change, while 1 against 1 + 1e-14 does not.
    if (qFuzzyCompare(width + 1, m_width + 1))
        return;
    m_width = width;
    Q_EMIT widthChanged();
}

void DetailContentModel::setTextScale(double scale)
{
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    // Shares the width's signal, since both column properties are computed from width and scale
    // together.
    Q_EMIT widthChanged();
}

void DetailContentModel::setCopyFeedback(int ms)
{
    if (ms == m_copyFeedback)
        return;
    m_copyFeedback = ms;
    Q_EMIT copyFeedbackChanged();
}

bool DetailContentModel::twoColumns() const
{
    return DetailTexts::twoColumns(m_width, m_textScale);
}

double DetailContentModel::leftColumnWidth() const
{
    return DetailTexts::leftColumnWidth(m_width, m_textScale);
}

// Asks the same ratingLine() as ratingText(), so the row is visible exactly when there is a line
// to put in it.
bool DetailContentModel::showRating() const
{
    return DetailTexts::ratingLine(m_book).has_value();
}

QString DetailContentModel::ratingText() const
{
    return DetailTexts::ratingLine(m_book).value_or(QString());
}

QString DetailContentModel::authorText() const
{
    return Holdings::orDash(m_book.author);
}

QString DetailContentModel::publisherText() const
{
    return Holdings::orDash(m_book.publisher);
}

QString DetailContentModel::pubdateText() const
{
    return Holdings::orDash(m_book.pubdate);
}

// The order is author, publisher, publication date, ISBN. The property is CONSTANT, so bindings do
// not read the labels again.
QStringList DetailContentModel::overviewLabels()
{
    return {QCoreApplication::translate("DetailContent", "作者："),
            QCoreApplication::translate("DetailContent", "出版社："),
            QCoreApplication::translate("DetailContent", "出版时间："),
            QCoreApplication::translate("DetailContent", "ISBN：")};
}

QString DetailContentModel::isbnText() const
{
    return Holdings::orDash(m_book.isbn);
}

QString DetailContentModel::coverAccessibleName() const
{
    return DetailTexts::coverAccessibleName(m_book);
}

QString DetailContentModel::intro() const
{
    return DetailTexts::trimmedIntro(m_book);
}

DetailContentModel::State DetailContentModel::holdingsState() const
{
    // There is no default case, so that a compiler can warn when DetailTexts gains a state without
    // a match here. Nothing leaves the switch and shares the final return.
    switch (DetailTexts::holdingsState(m_polling, m_job, m_hasError)) {
    case DetailTexts::HoldingsState::Progress:
        return State::Progress;
    case DetailTexts::HoldingsState::Card:
        return State::Card;
    case DetailTexts::HoldingsState::Error:
        return State::Error;
    case DetailTexts::HoldingsState::Nothing:
        break;
    }
    return State::Nothing;
}

QString DetailContentModel::holdingsTitle() const
{
    return m_libraryName + holdingsTitleSuffix();
}

QString DetailContentModel::holdingsTitleSuffix()
{
    return QCoreApplication::translate("DetailContent", "馆藏");
}

QString DetailContentModel::headerDetail() const
{
    // The progress indicator takes the header's place while a check runs.
    return m_polling ? QString() : DetailTexts::holdingsHeaderDetail(m_job);
}

QString DetailContentModel::progressText() const
{
    // Translations must keep %1, where the library name goes.
    return QCoreApplication::translate("DetailContent", "正在连接%1…").arg(m_libraryName);
}

// Both no job and a job without results give an invalid variant; first() must not be called on an
// empty list.
QVariant DetailContentModel::firstResult() const
{
    if (!m_job || m_job->results.isEmpty())
        return {};
    return QVariant::fromValue(m_job->results.first());
}

QString DetailContentModel::updatedText() const
{
    return m_updatedAt.isValid() ? DetailTexts::updatedAtText(m_updatedAt) : QString();
}

QString DetailContentModel::nothingText() const
{
    return DetailTexts::nothingText(m_book, m_libraryName);
}

bool DetailContentModel::offersCheck() const
{
    return DetailTexts::offersCheck(m_book, m_libraryName);
}

QString DetailContentModel::keptNote() const
{
    // The age is measured against the clock at the moment of reading, in UTC.
    return m_keptAt.isValid() ? KeptAnswer::note(m_keptAt, QDateTime::currentDateTimeUtc()) : QString();
}

void DetailContentModel::setKeptAt(const QDateTime &moment)
{
    if (moment == m_keptAt)
        return;
    m_keptAt = moment;
    Q_EMIT holdingsChanged();
}

QString DetailContentModel::isbnCopySymbol() const
{
    return m_isbnCopied ? u"checkmark"_s : u"doc.on.doc"_s;
}

void DetailContentModel::setIntroExpanded(bool expanded)
{
    if (expanded == m_introExpanded)
        return;
    m_introExpanded = expanded;
    Q_EMIT introExpandedChanged();
}

QString DetailContentModel::introToggleText() const
{
    return m_introExpanded ? QCoreApplication::translate("DetailContent", "收起")
                           : QCoreApplication::translate("DetailContent", "展开全文");
}

QString DetailContentModel::introStateText() const
{
    return m_introExpanded ? QCoreApplication::translate("DetailContent", "已展开")
                           : QCoreApplication::translate("DetailContent", "已折叠");
}

// A failed copy also removes the check mark left by an earlier one. The timer takes this object as
// its context, so it does not fire into a destroyed model, and it uses the duration in force when
// the copy was made.
bool DetailContentModel::copyIsbn()
{
    const bool ok = copyText(m_book.isbn);
    setIsbnCopied(ok);
    // An earlier copy's reset may end a later copy's feedback early; that is accepted.
    if (ok)
        QTimer::singleShot(m_copyFeedback, this, [this] { setIsbnCopied(false); });
    return ok;
}

void DetailContentModel::setIsbnCopied(bool copied)
{
    // Keeps overlapping resets quiet. With 1500 ms and copies at 0 and 1000 ms, the first timer
    // clears the flag at 1500 ms and the second, at 2500 ms, finds it cleared and signals nothing.
    if (copied == m_isbnCopied)
        return;
    m_isbnCopied = copied;
    Q_EMIT isbnCopiedChanged();
}
