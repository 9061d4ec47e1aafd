#pragma once

#include "records/records.h"

#include <QColor>
#include <QObject>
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
class NearbySectionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant job READ jobValue WRITE setJob NOTIFY changed)
    Q_PROPERTY(QVariantList libraries READ libraryValues WRITE setLibraries NOTIFY changed)

    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QVariantList rows READ rowValues NOTIFY changed)

public:
    // Hidden: no nearby check (no book can be checked). Empty: no other library to check.
    enum class State { Hidden, Empty, List };
    Q_ENUM(State)

    explicit NearbySectionModel(QObject *parent = nullptr);

    QVariant jobValue() const;
    void setJob(const QVariant &value);
    void setJob(const std::optional<JobStatus> &job);
    QVariantList libraryValues() const { return toVariantList(m_libraries); }
    void setLibraries(const QVariantList &values);
    void setLibraries(const QList<Library> &libraries);

    State state() const;
    QString summaryText() const;
    static QString emptyText();
    QVariantList rowValues() const;

    // The derived values, on their own.
    static QList<NearbyRow> rows(const QList<Library> &libraries, const QList<LibraryResult> &results);
    static QString outcomeText(const LibraryResult &result);
    static QString summary(const JobStatus &job);
    static QString accessibleName(const NearbyRow &row);
    static QColor outcomeColor(const NearbyRow &row);

Q_SIGNALS:
    void changed();

private:
    std::optional<JobStatus> m_job;
    QList<Library> m_libraries;
};
