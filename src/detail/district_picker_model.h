#pragma once

#include "records/records.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The districts the catalogue's libraries name, for a reader who picks their place instead of
// sharing a position: each (province, city, district) once, filtered like the library list (by
// name or pinyin of any of the three), in code-point order of city, then district.
class DistrictPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList libraries READ libraries WRITE setLibraries NOTIFY librariesChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Rows: { province, city, district, label, count }.
    Q_PROPERTY(QVariantList filtered READ filtered NOTIFY filteredChanged)

public:
    explicit DistrictPickerModel(QObject *parent = nullptr);

    QVariantList libraries() const { return toVariantList(m_libraries); }
    void setLibraries(const QVariantList &libraries);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QVariantList &filtered() const { return m_filtered; }

    struct District
    {
        QString province, city, district;
        int libraries = 0;
        friend bool operator==(const District &, const District &) = default;
    };
    static QList<District> districts(const QList<Library> &libraries, const QString &query);

Q_SIGNALS:
    void librariesChanged();
    void queryChanged();
    void filteredChanged();

private:
    void refilter();

    QList<Library> m_libraries;
    QString m_query;
    QVariantList m_filtered;
};
