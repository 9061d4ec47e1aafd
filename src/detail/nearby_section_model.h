#pragma once

#include "places/library_places.h"
#include "records/records.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One row of the "其他图书馆" section: a library of the nearby check with its outcome so far.
struct NearbyRow
{
    Library library;
    std::optional<LibraryResult> result; // none while its check runs

    bool running() const { return !result.has_value(); }
};

// What the section under the chosen library's card shows, from the nearby job and the libraries
// it checks: a summary line, then one row per library, available first, then held, then not
// held, then failed, then still running, each group by name in code-point order; or, when
// there is no other library to check, how to add one.
//
// The rows are a list model that moves and updates rows in place as answers arrive, so that a
// view keeps its row items (and their keyboard focus) instead of building them all again.
class NearbySectionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant job READ jobValue WRITE setJob NOTIFY changed)
    Q_PROPERTY(QVariantList libraries READ libraryValues WRITE setLibraries NOTIFY changed)
    // The reader's place (a ReaderPlace): rows then say how far and whether open, and the
    // summary how many of the nearby libraries are open now.
    Q_PROPERTY(QVariant readerPlace READ readerPlaceValue WRITE setReaderPlace NOTIFY changed)
    // The time the opening states are for; invalid (the default) is the current time.
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)

    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    // Hidden: no nearby check (no book can be checked). Empty: no other library to check.
    enum class State { Hidden, Empty, List };
    Q_ENUM(State)

    enum Role {
        CodeRole = Qt::UserRole + 1,
        NameRole,
        LibraryRole,
        RunningRole,
        OutcomeRole,
        OutcomeColorRole,
        AccessibleNameRole,
        DistanceRole,
        OpeningRole,
        PlaceRole, // distance and opening state on one line
    };

    explicit NearbySectionModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant jobValue() const;
    void setJob(const QVariant &value);
    void setJob(const std::optional<JobStatus> &job);
    QVariantList libraryValues() const { return toVariantList(m_libraries); }
    void setLibraries(const QVariantList &values);
    void setLibraries(const QList<Library> &libraries);

    QVariant readerPlaceValue() const { return QVariant::fromValue(m_place); }
    void setReaderPlace(const QVariant &place);
    void setReaderPlace(const lendwise::places::ReaderPlace &place);
    QDateTime now() const { return m_now; }
    void setNow(const QDateTime &now);

    State state() const;
    QString summaryText() const;
    static QString emptyText();
    // The rows as shown, each as a map of its role names.
    QVariantList rowValues() const;

    // The derived values, on their own.
    static QList<NearbyRow> rows(const QList<Library> &libraries, const QList<LibraryResult> &results,
                                 const lendwise::places::ReaderPlace &place = {});
    static QString outcomeText(const LibraryResult &result);
    static QString summary(const JobStatus &job);
    // With the reader's place: "附近 8 家图书馆中 2 家可借，1 家现在开放" (open now among those
    // with a copy to lend).
    static QString summary(const JobStatus &job, const QList<Library> &libraries,
                           const lendwise::places::ReaderPlace &place, const QDateTime &now);
    static QString accessibleName(const NearbyRow &row,
                                  const lendwise::places::PlaceTexts &place = lendwise::places::PlaceTexts{});
    static QColor outcomeColor(const NearbyRow &row);

Q_SIGNALS:
    void changed();

private:
    void update();
    QDateTime currentTime() const { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); }

    std::optional<JobStatus> m_job;
    QList<Library> m_libraries;
    QList<NearbyRow> m_rows;
    lendwise::places::ReaderPlace m_place;
    QDateTime m_now;
};
