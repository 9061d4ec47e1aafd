#pragma once

#include "places/library_places.h"
#include "records/records.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One selector's list. Each selector instance makes its own, so the toolbar's and the sheet's
// search texts never meet; the model's state comes in through bindings.
class LibrarySelectorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList libraries READ libraries WRITE setLibraries NOTIFY inputsChanged)
    Q_PROPERTY(QStringList favoriteCodes READ favoriteCodes WRITE setFavoriteCodes NOTIFY inputsChanged)
    Q_PROPERTY(QStringList recentCodes READ recentCodes WRITE setRecentCodes NOTIFY inputsChanged)
    Q_PROPERTY(QString selectedCode READ selectedCode WRITE setSelectedCode NOTIFY inputsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString currentLibraryName READ currentLibraryName WRITE setCurrentLibraryName NOTIFY inputsChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY inputsChanged)
    // The reader's place (a ReaderPlace); when known, the list goes by distance or district.
    Q_PROPERTY(QVariant readerPlace READ readerPlaceValue WRITE setReaderPlace NOTIFY inputsChanged)
    // The time the opening states are for; invalid (the default) is the current time.
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY inputsChanged)
    // Rows: { library, code, name, current, favorite, starTooltip, district, distanceText,
    // openingText, accessibleName }.
    Q_PROPERTY(QVariantList filtered READ filtered NOTIFY filteredChanged)
    // The line under the filter field: how the list is ordered.
    Q_PROPERTY(QString orderText READ orderText NOTIFY inputsChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY filteredChanged)
    Q_PROPERTY(bool showClear READ showClear NOTIFY queryChanged)

public:
    explicit LibrarySelectorModel(QObject *parent = nullptr);

    QVariantList libraries() const;
    void setLibraries(const QVariantList &libraries);
    const QStringList &favoriteCodes() const { return m_favoriteCodes; }
    void setFavoriteCodes(const QStringList &codes);
    const QStringList &recentCodes() const { return m_recentCodes; }
    void setRecentCodes(const QStringList &codes);
    const QString &selectedCode() const { return m_selectedCode; }
    void setSelectedCode(const QString &code);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);

    QVariant readerPlaceValue() const { return QVariant::fromValue(m_place); }
    void setReaderPlace(const QVariant &place);
    void setReaderPlace(const lendwise::places::ReaderPlace &place);
    QDateTime now() const { return m_now; }
    void setNow(const QDateTime &now);

    const QString &currentLibraryName() const { return m_currentLibraryName; }
    void setCurrentLibraryName(const QString &name);
    // The selector button's label for screen readers.
    QString accessibleName() const;

    const QVariantList &filtered() const { return m_filtered; }
    QString orderText() const;
    bool isEmpty() const { return m_filtered.isEmpty(); }
    // The clear button shows for any text, spaces included.
    bool showClear() const { return !m_query.isEmpty(); }

Q_SIGNALS:
    void inputsChanged();
    void queryChanged();
    void filteredChanged();

private:
    void refilter();
    const lendwise::places::PlaceTexts &texts(const Library &library);

    QList<Library> m_libraries;
    QStringList m_favoriteCodes;
    QStringList m_recentCodes;
    QString m_selectedCode;
    QString m_query;
    QString m_currentLibraryName;
    lendwise::places::ReaderPlace m_place;
    QDateTime m_now;
    // Row texts per library code for one place and one minute: a keystroke only looks them up.
    QHash<QString, lendwise::places::PlaceTexts> m_texts;
    qint64 m_textsMinute = -1;
    QVariantList m_filtered;
};
