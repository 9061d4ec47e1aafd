/*
 * Presents one book's search across several libraries as a list model with a summary line. A job,
 * the libraries and the reader's place are combined by rows() into sorted rows, and update()
 * brings the stored rows to that result with as few disturbances to the view as it can. Role data,
 * colours and summaries are then computed on demand from the stored rows, job, place and time. A
 * new job, library list or place has to pass through update(), while a new time changes texts and
 * not the order.
 */
#include "detail/nearby_section_model.h"

#include "detail/holdings.h"
#include "detail/library_filter.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Available, held, not held, failed, still running.
int groupOf(const NearbyRow &row)
{
    // A library without an answer sorts last, so rows rise out of this group as their results
    // arrive.
    if (!row.result)
        return 4;
    switch (row.result->outcome()) {
    case HoldingsOutcome::Available:
        return 0;
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        return 1;
    case HoldingsOutcome::NotHeld:
        return 2;
    case HoldingsOutcome::Failed:
        break;
    }
    return 3;
}

// Both summaries count with this test, and it matches group 0 of the sort, so the number stated
// equals the rows at the top when each result has its library in the list.
bool availableNow(const LibraryResult &r)
{
    return r.outcome() == HoldingsOutcome::Available;
}

} // namespace

NearbySectionModel::NearbySectionModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int NearbySectionModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NearbySectionModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model, out of range or with a parent, so the row access below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NearbyRow &row = m_rows.at(index.row());
    switch (role) {
    case CodeRole:
        return row.library.code;
    case NameRole:
        return row.library.name;
    case LibraryRole:
        return QVariant::fromValue(row.library);
    case RunningRole:
        return row.running();
    case OutcomeRole:
        return row.result ? outcomeText(*row.result) : QString();
    case OutcomeColorRole:
        return outcomeColor(row);
    case AccessibleNameRole:
        return accessibleName(row, lendwise::places::placeTexts(row.library, m_place, currentTime()));
    case DistanceRole:
        return lendwise::places::placeTexts(row.library, m_place, currentTime()).distance;
    case OpeningRole:
        return lendwise::places::placeTexts(row.library, m_place, currentTime()).openingState;
    case PlaceRole: {
        const lendwise::places::PlaceTexts texts = lendwise::places::placeTexts(row.library, m_place, currentTime());
        QStringList parts;
        for (const QString &part : {texts.distance, texts.openingState})
            if (!part.isEmpty())
                parts.append(part);
        return parts.join(u" · "_s);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> NearbySectionModel::roleNames() const
{
    return {
        {CodeRole, "code"},
        {NameRole, "name"},
        {LibraryRole, "library"},
        {RunningRole, "running"},
        {OutcomeRole, "outcome"},
        {OutcomeColorRole, "outcomeColor"},
        {AccessibleNameRole, "accessibleName"},
        {DistanceRole, "distanceText"},
        {OpeningRole, "openingText"},
        {PlaceRole, "placeText"},
    };
}

void NearbySectionModel::update()
{
    // State List implies that a job is present, which makes the dereference valid. In the other
    // states the target is an empty list, and the rows are cleared.
    const QList<NearbyRow> next
        = state() == State::List ? rows(m_libraries, m_job->results, m_place) : QList<NearbyRow>();
    const auto codes = [](const QList<NearbyRow> &list) {
        QStringList out;
        for (const NearbyRow &row : list)
            out.append(row.library.code);
        out.sort();
        return out;
    };
    // Sorted codes are compared, so a mere change of order does not count as a difference. A reset
    // makes views drop their delegates and scroll state, hence it is kept for libraries that were
    // added or removed.
    if (codes(next) != codes(m_rows)) {
        beginResetModel();
        m_rows = next;
        endResetModel();
    } else {
        // Same libraries: move each row to its new place, then refresh those whose answer changed.
        for (qsizetype i = 0; i < next.size(); ++i) {
            // Rows before i are already in place, so the search can start at i. It needs no end
            // check because both lists hold the same codes, duplicates included, and a match must
            // remain.
            qsizetype j = i;
            while (m_rows.at(j).library.code != next.at(i).library.code)
                ++j;
            if (j != i) {
                // The row always moves up, so the destination is simply i. Going from A, B, C to
                // C, A, B, the first step moves row 2 to row 0, and the other two are then already
                // right. The list must change between the begin and end calls.
                beginMoveRows({}, int(j), int(j), {}, int(i));
                m_rows.move(j, i);
                endMoveRows();
            }
        }
        for (qsizetype i = 0; i < next.size(); ++i) {
            // Rows count as the same when library, presence of an answer and outcome text agree.
            // Presence is compared before the texts, so both optionals hold a value when they are
            // dereferenced.
            const bool same = m_rows.at(i).library == next.at(i).library
                && m_rows.at(i).result.has_value() == next.at(i).result.has_value()
                && (!next.at(i).result || outcomeText(*m_rows.at(i).result) == outcomeText(*next.at(i).result));
            // The new row is stored before the signal, because views read the data back during
            // dataChanged. It is stored even when it looks the same, so that the other fields of
            // the result stay current.
            m_rows[i] = next.at(i);
            if (!same)
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Sent even when no row changed, since the summary also depends on the job's total and done
    // counts.
    Q_EMIT changed();
}

QVariant NearbySectionModel::jobValue() const
{
    return m_job ? QVariant::fromValue(*m_job) : QVariant();
}

void NearbySectionModel::setJob(const QVariant &value)
{
    // Anything that is not a job, such as undefined from QML, becomes nullopt and hides the
    // section.
    setJob(value.canConvert<JobStatus>() && value.isValid() ? std::optional<JobStatus>(value.value<JobStatus>())
                                                            : std::nullopt);
}

void NearbySectionModel::setJob(const std::optional<JobStatus> &job)
{
    // There is no equality test here, unlike in the other setters; update() limits the row signals
    // to what differs.
    m_job = job;
    update();
}

void NearbySectionModel::setReaderPlace(const QVariant &place)
{
    setReaderPlace(place.canConvert<lendwise::places::ReaderPlace>() ? place.value<lendwise::places::ReaderPlace>()
                                                                       : lendwise::places::ReaderPlace{});
}

void NearbySectionModel::setReaderPlace(const lendwise::places::ReaderPlace &place)
{
    if (place == m_place)
        return;
    m_place = place;
    update();
    // update() compares libraries and outcomes and would miss rows whose distance text alone
    // changed, so the whole range is refreshed after the reordering.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void NearbySectionModel::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    // Sorting does not use the time, so update() is not needed. The summary and every row's
    // opening text do depend on it.
    Q_EMIT changed();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void NearbySectionModel::setLibraries(const QVariantList &values)
{
    QList<Library> libraries;
    for (const QVariant &value : values) {
        if (value.canConvert<Library>())
            libraries.append(value.value<Library>());
    }
    setLibraries(libraries);
}

void NearbySectionModel::setLibraries(const QList<Library> &libraries)
{
    if (libraries == m_libraries)
        return;
    m_libraries = libraries;
    update();
}

NearbySectionModel::State NearbySectionModel::state() const
{
    if (!m_job)
        return State::Hidden;
    // A job over zero libraries is Empty, which differs from having no job at all: the section has
    // a state of its own for it instead of being hidden.
    return m_job->total == 0 ? State::Empty : State::List;
}

QString NearbySectionModel::summaryText() const
{
    if (state() != State::List)
        return {};
    return m_place.known() ? summary(*m_job, m_libraries, m_place, currentTime()) : summary(*m_job);
}

QString NearbySectionModel::emptyText()
{
    return QCoreApplication::translate("NearbySection", "收藏图书馆后，这里会同时显示它们的馆藏");
}

QVariantList NearbySectionModel::rowValues() const
{
    QVariantList out;
    const QHash<int, QByteArray> names = roleNames();
    for (int i = 0; i < rowCount(); ++i) {
        QVariantMap row;
        // Values go through data() under their role names, so these maps hold just what a delegate
        // would read.
        for (auto it = names.begin(); it != names.end(); ++it)
            row.insert(QString::fromLatin1(it.value()), data(index(i), it.key()));
        out.append(row);
    }
    return out;
}

QList<NearbyRow> NearbySectionModel::rows(const QList<Library> &libraries, const QList<LibraryResult> &results,
                                          const lendwise::places::ReaderPlace &place)
{
    QList<NearbyRow> out;
    out.reserve(libraries.size());
    for (const Library &library : libraries) {
        NearbyRow row{library, std::nullopt};
        // The libraries decide which rows exist: a result whose code is not among them gets no
        // row, and the first of several results with one code is used.
        const auto it = std::find_if(results.begin(), results.end(),
                                     [&library](const LibraryResult &r) { return r.code == library.code; });
        if (it != results.end())
            row.result = *it;
        out.append(row);
    }
    // The group outweighs distance: a library with a copy to lend at distance 5 comes before one
    // at distance 1 whose copies are all out.
    std::stable_sort(out.begin(), out.end(), [&place](const NearbyRow &a, const NearbyRow &b) {
        const int ga = groupOf(a);
        const int gb = groupOf(b);
        if (ga != gb)
            return ga < gb;
        // Within a group the nearer first, when the reader's position is known.
        const auto da = lendwise::places::distanceTo(place, a.library);
        const auto db = lendwise::places::distanceTo(place, b.library);
        // Libraries with a distance go before those without. Settling this first keeps the order
        // consistent and guards the dereferences below; when neither has a distance, the name
        // decides.
        if (da.has_value() != db.has_value())
            return da.has_value();
        if (da && *da != *db)
            return *da < *db;
        return compareCodePoints(a.library.name, b.library.name) < 0;
    });
    return out;
}

QString NearbySectionModel::outcomeText(const LibraryResult &result)
{
    switch (result.outcome()) {
    case HoldingsOutcome::Available:
        // translate fills %n with the total and picks the plural form by it, and arg then fills
        // %1. Two of five copies give "可借 2 / 共 5 册".
        return QCoreApplication::translate("NearbySection", "可借 %1 / 共 %n 册", nullptr, int(result.copiesTotal))
            .arg(result.copiesAvailable);
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        return QCoreApplication::translate("NearbySection", "暂无可借馆藏");
    case HoldingsOutcome::NotHeld:
        return QCoreApplication::translate("NearbySection", "未找到这本书");
    case HoldingsOutcome::Failed:
        break;
    }
    return QCoreApplication::translate("NearbySection", "查询失败");
}

QString NearbySectionModel::summary(const JobStatus &job)
{
    // The count covers the answers so far, while the total covers the whole job. With 5 libraries,
    // 3 done and 2 of them available, the text says 2 of 5 can lend and 2 are still being asked.
    const qint64 available = std::count_if(job.results.begin(), job.results.end(), availableNow);
    QString text = QCoreApplication::translate("NearbySection", "%n 家图书馆中 %1 家可借", nullptr, int(job.total))
                       .arg(available);
    if (job.done < job.total)
        text
            += QCoreApplication::translate("NearbySection", "，还有 %n 家正在查询", nullptr, int(job.total - job.done));
    return text;
}

QString NearbySectionModel::summary(const JobStatus &job, const QList<Library> &libraries,
                                   const lendwise::places::ReaderPlace &place, const QDateTime &now)
{
    const qint64 available = std::count_if(job.results.begin(), job.results.end(), availableNow);
    qint64 open = 0;
    bool hoursKnown = false;
    for (const LibraryResult &result : job.results) {
        const auto it = std::find_if(libraries.begin(), libraries.end(),
                                     [&](const Library &l) { return l.code == result.code; });
        // A result without a listed library has no hours to look up. It still counts as available,
        // but cannot count as open.
        if (it == libraries.end())
            continue;
        const lendwise::places::PlaceTexts texts = lendwise::places::placeTexts(*it, place, now);
        // One library with an opening state is enough to set this, whether or not it has a copy to
        // lend.
        hoursKnown = hoursKnown || !texts.openingState.isEmpty();
        if (availableNow(result) && texts.openNow)
            ++open;
    }
    // The count of libraries is the one a translation's noun agrees with ("1 nearby library").
    QString text = QCoreApplication::translate("NearbySection", "附近 %n 家图书馆中 %1 家可借", nullptr, int(job.total))
                       .arg(available);
    // Without any known hours, "0 open now" would claim something nobody knows, so the clause is
    // left out. It is also dropped when no library can lend, as it counts open ones among those.
    // With 3 available and 1 of them open, it adds "1 家现在开放".
    if (hoursKnown && available > 0)
        text += QCoreApplication::translate("NearbySection", "，%1 家现在开放").arg(open);
    if (job.done < job.total)
        text
            += QCoreApplication::translate("NearbySection", "，还有 %n 家正在查询", nullptr, int(job.total - job.done));
    return text;
}

QString NearbySectionModel::accessibleName(const NearbyRow &row, const lendwise::places::PlaceTexts &place)
{
    // Name and outcome are filled in one arg call, so a percent marker within the name is not
    // taken for the second slot.
    QString name = QCoreApplication::translate("NearbySection", "%1，%2")
                       .arg(row.library.name,
                            row.result ? outcomeText(*row.result) : QCoreApplication::translate("NearbySection", "正在查询"));
    for (const QString &part : {place.distance, place.openingState})
        if (!part.isEmpty())
            name = QCoreApplication::translate("NearbySection", "%1，%2").arg(name, part);
    return name;
}

QColor NearbySectionModel::outcomeColor(const NearbyRow &row)
{
    // A row still running shows its spinner, not this colour.
    if (!row.result)
        return Holdings::toneColor(Holdings::Tone::Gray);
    // The tone is derived from the full result and not from the sort group, so the colour rules
    // stay in Holdings.
    return Holdings::toneColor(Holdings::statusTone(*row.result));
}
