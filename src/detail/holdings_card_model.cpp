/*
 * Presents one library's answer as a card: status, counts, copy rows, a fold button and a copy
 * action. The setters store the inputs, and the getters compute their values from them on each
 * read, so no derived value can go stale. Most inputs share the changed signal, while the copy
 * mark and its duration have their own. Copies pass through the availability filter first, then
 * grouping where it applies, and the fold last. Rows come as one flat list from rows or under
 * branch headings from groups, with grouped telling which layout fits.
 */
#include "detail/holdings_card_model.h"

#include "detail/holdings.h"
#include "platform/clipboard.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

using namespace Qt::StringLiterals;

HoldingsCardModel::HoldingsCardModel(QObject *parent)
    : QObject(parent)
{
}

void HoldingsCardModel::setLib(const QVariant &value)
{
    // A value that does not convert yields a default-constructed result, which replaces the
    // previous answer.
    setLib(value.value<LibraryResult>());
}

// Unlike the other setters this one does not compare, so every assignment signals, even of an
// equal answer.
void HoldingsCardModel::setLib(const LibraryResult &lib)
{
    m_lib = lib;
    Q_EMIT changed();
}

void HoldingsCardModel::setBook(const QVariant &value)
{
    setBook(value.value<Book>());
}

void HoldingsCardModel::setBook(const Book &book)
{
    if (book == m_book)
        return;
    m_book = book;
    Q_EMIT changed();
}

void HoldingsCardModel::setLibraryName(const QString &name)
{
    if (name == m_libraryName)
        return;
    m_libraryName = name;
    Q_EMIT changed();
}

void HoldingsCardModel::setLibraryCode(const QString &code)
{
    if (code == m_libraryCode)
        return;
    m_libraryCode = code;
    Q_EMIT changed();
}

// The answer counts as another library's only when both codes are known and differ. With B chosen
// and an answer coded C, the name is the answer's own, or "C" if it has none.
QString HoldingsCardModel::shownLibraryName() const
{
    // The chosen library's answer goes by our name for it; an answer from any other library
    // by its own, so that it is never shown or copied as the chosen library's holdings.
    const bool fromAnother = !m_libraryCode.isEmpty() && !m_lib.code.isEmpty() && m_lib.code != m_libraryCode;
    if (!fromAnother)
        return m_libraryName;
    return m_lib.name.isEmpty() ? m_lib.code : m_lib.name;
}

void HoldingsCardModel::setOnlyAvailableCopies(bool on)
{
    if (on == m_onlyAvailable)
        return;
    m_onlyAvailable = on;
    Q_EMIT changed();
}

void HoldingsCardModel::setShowAllHoldings(bool on)
{
    if (on == m_showAll)
        return;
    m_showAll = on;
    Q_EMIT changed();
}

// The duration is read when a copy succeeds, so a change here leaves a reset that is already
// running as it was.
void HoldingsCardModel::setCopyFeedback(int ms)
{
    if (ms == m_copyFeedback)
        return;
    m_copyFeedback = ms;
    Q_EMIT copyFeedbackChanged();
}

QString HoldingsCardModel::bigStatus() const
{
    return Holdings::bigStatus(m_lib);
}

QColor HoldingsCardModel::statusColor() const
{
    return Holdings::toneColor(Holdings::statusTone(m_lib));
}

bool HoldingsCardModel::showCounts() const
{
    return m_lib.held();
}

QString HoldingsCardModel::countsText() const
{
    return QCoreApplication::translate("HoldingsCard", "可借 %1/%2").arg(m_lib.copiesAvailable).arg(m_lib.copiesTotal);
}

bool HoldingsCardModel::showFilter() const
{
    return m_lib.copiesAvailable >= 1;
}

QString HoldingsCardModel::errorText() const
{
    if (!m_lib.error || m_lib.error->isEmpty())
        return {};
    return QCoreApplication::translate("HoldingsCard", "错误：%1").arg(*m_lib.error);
}

bool HoldingsCardModel::hasHoldings() const
{
    return m_lib.holdings && !m_lib.holdings->isEmpty();
}

// Covers an answer that says the book is held but lists no single copy.
bool HoldingsCardModel::showNoDetail() const
{
    return !hasHoldings() && m_lib.held();
}

namespace {

// The place name is the one the surroundings already show; placeText leaves the branch out of the
// location when the two are equal.
QVariantMap rowValue(const Holding &holding, const QString &placeName)
{
    return QVariantMap{
        {u"statusText"_s, holding.statusText()},
        {u"available"_s, holding.isAvailable()},
        {u"callno"_s, Holdings::orDash(holding.callnoText())},
        {u"location"_s, Holdings::orDash(Holdings::placeText(holding, placeName))},
        {u"due"_s, Holdings::dueText(holding)},
        {u"accessibleName"_s, Holdings::rowAccessibleLabel(holding, placeName)},
    };
}

} // namespace

QList<Holding> HoldingsCardModel::shownHoldings() const
{
    QList<Holding> visible = Holdings::visibleHoldings(m_lib, m_onlyAvailable);
    // The cut comes after sorting and filtering, so available copies fill the 20 places first; a
    // list of exactly 20 is left whole.
    if (!m_showAll && visible.size() > Holdings::foldLimit)
        visible.resize(Holdings::foldLimit);
    return visible;
}

QVariantList HoldingsCardModel::rows() const
{
    if (!hasHoldings())
        return {};
    QVariantList out;
    for (const Holding &holding : shownHoldings())
        out.append(rowValue(holding, m_libraryName));
    return out;
}

// Two different branch names are needed. Copies without a branch do not count as one, so one named
// branch plus unnamed copies stays a flat list.
bool HoldingsCardModel::grouped() const
{
    // Decided on every copy, not the filtered ones, so that the filter does not change the layout.
    QSet<QString> branches;
    for (const Holding &holding : m_lib.holdings.value_or(QList<Holding>())) {
        const QString branch = holding.branchText().trimmed();
        if (!branch.isEmpty())
            branches.insert(branch);
    }
    return branches.size() >= 2;
}

QList<Holdings::BranchGroup> HoldingsCardModel::branchGroups() const
{
    if (!hasHoldings() || !grouped())
        return {};
    // Trimmed as in grouped, so that both agree on which copies share a branch.
    const auto branchOf = [](const Holding &holding) { return holding.branchText().trimmed(); };
    const auto distanceOf = [this](const QString &branch) -> std::optional<double> {
        // Without a position every distance is unknown, and the groups fall back to availability
        // and then name.
        if (branch.isEmpty() || !m_place.hasPosition())
            return std::nullopt;
        // A branch is one of the listed libraries when its name or code says so.
        for (const Library &library : m_libraries) {
            if (library.name.trimmed() == branch || library.code == branch)
                return lendwise::places::distanceTo(m_place, library);
        }
        return std::nullopt;
    };
    // The filter runs before the grouping, so a branch with nothing to lend disappears while it is
    // on.
    QList<Holdings::BranchGroup> groups =
        Holdings::groupByBranch(Holdings::visibleHoldings(m_lib, m_onlyAvailable), branchOf, distanceOf);
    if (m_showAll)
        return groups;
    // The fold counts rows across the groups, in the order they are shown.
    qsizetype left = Holdings::foldLimit;
    QList<Holdings::BranchGroup> folded;
    for (Holdings::BranchGroup &group : groups) {
        if (left <= 0)
            break;
        // Groups of 12, 15 and 4 copies show 12, then 8 of the 15, and the third group is left
        // out.
        if (group.holdings.size() > left)
            group.holdings.resize(left);
        left -= group.holdings.size();
        folded.append(std::move(group));
    }
    return folded;
}

QVariantList HoldingsCardModel::groups() const
{
    QVariantList out;
    for (const Holdings::BranchGroup &group : branchGroups()) {
        // Copies without a branch still form a group of their own here and need a heading that
        // says so.
        const QString heading =
            group.branch.isEmpty() ? QCoreApplication::translate("HoldingsCard", "未注明分馆") : group.branch;
        qsizetype available = 0;
        QVariantList rows;
        for (const Holding &holding : group.holdings) {
            available += holding.isAvailable() ? 1 : 0;
            // The heading names the branch; the rows say only the shelf.
            rows.append(rowValue(holding, group.branch.isEmpty() ? m_libraryName : group.branch));
        }
        const QString counts = QCoreApplication::translate("HoldingsCard", "可借 %1/%2")
                                   .arg(QString::number(available), QString::number(group.holdings.size()));
        const QString spoken =
            heading + QCoreApplication::translate("Holdings", "，", "between the parts of a spoken line") + counts;
        out.append(QVariantMap{
            {u"heading"_s, heading},
            {u"countsText"_s, counts},
            {u"accessibleName"_s, spoken},
            {u"rows"_s, rows},
        });
    }
    return out;
}

void HoldingsCardModel::setLibraries(const QVariantList &values)
{
    QList<Library> libraries;
    for (const QVariant &value : values) {
        if (value.canConvert<Library>())
            libraries.append(value.value<Library>());
    }
    setLibraries(libraries);
}

void HoldingsCardModel::setLibraries(const QList<Library> &libraries)
{
    if (libraries == m_libraries)
        return;
    m_libraries = libraries;
    Q_EMIT changed();
}

void HoldingsCardModel::setReaderPlace(const QVariant &place)
{
    // Anything that is not a ReaderPlace resets the place to a default one instead of keeping the
    // old.
    setReaderPlace(place.canConvert<lendwise::places::ReaderPlace>() ? place.value<lendwise::places::ReaderPlace>()
                                                                       : lendwise::places::ReaderPlace{});
}

void HoldingsCardModel::setReaderPlace(const lendwise::places::ReaderPlace &place)
{
    if (place == m_place)
        return;
    m_place = place;
    Q_EMIT changed();
}

// Measured before the fold, so the button stays after the list is opened and can close it again.
// It appears from 21 visible copies on.
bool HoldingsCardModel::showFold() const
{
    return hasHoldings() && Holdings::visibleHoldings(m_lib, m_onlyAvailable).size() > Holdings::foldLimit;
}

QString HoldingsCardModel::foldText() const
{
    return Holdings::foldButtonText(Holdings::visibleHoldings(m_lib, m_onlyAvailable).size(), m_showAll);
}

QString HoldingsCardModel::accessibleName() const
{
    return Holdings::cardAccessibleLabel(shownLibraryName(), m_lib);
}

QString HoldingsCardModel::copyLabel() const
{
    return m_copied ? copiedLabel() : QCoreApplication::translate("HoldingsCard", "复制");
}

QString HoldingsCardModel::copiedLabel()
{
    return QCoreApplication::translate("HoldingsCard", "已复制");
}

QString HoldingsCardModel::copySymbol() const
{
    return m_copied ? u"checkmark"_s : u"doc.on.doc"_s;
}

QString HoldingsCardModel::summary() const
{
    // The whole answer is copied, whatever the filter and the fold currently hide.
    return Holdings::librarySummary(shownLibraryName(), m_book, m_lib);
}

bool HoldingsCardModel::copyLibraryInfo()
{
    const bool ok = copyText(summary());
    // A failed copy also clears the mark left by an earlier success. The timer below has this
    // object as its context, so it does not fire once the model is destroyed.
    setCopied(ok);
    // Every successful copy schedules its own reset.
    if (ok)
        QTimer::singleShot(m_copyFeedback, this, [this] { setCopied(false); });
    return ok;
}

void HoldingsCardModel::setCopied(bool copied)
{
    // Resets that find the mark already cleared end here without a signal.
    if (copied == m_copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}
