#pragma once

#include "records/records.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The reader's place as the views see it (AppModel's Places), with the calls counted.
class StandInPlaces : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant place MEMBER place NOTIFY changed)
    Q_PROPERTY(bool known MEMBER known NOTIFY changed)
    Q_PROPERTY(bool offered MEMBER offered NOTIFY changed)
    Q_PROPERTY(bool locating MEMBER locating NOTIFY changed)
    Q_PROPERTY(QString label MEMBER label NOTIFY changed)

public:
    QVariant place;
    bool known = false;
    bool offered = false;
    bool locating = false;
    QString label;
    int useLocationCalls = 0;
    int declineCalls = 0;
    QStringList chosenDistricts;

    void publish() { Q_EMIT changed(); }
    Q_INVOKABLE void useLocation() { ++useLocationCalls; }
    Q_INVOKABLE void decline() { ++declineCalls; }
    Q_INVOKABLE void chooseDistrict(const QString &province, const QString &city, const QString &district)
    {
        chosenDistricts.append(province + u'/' + city + u'/' + district);
    }

Q_SIGNALS:
    void changed();
};

// The QML-facing surface of the application model, with plain setters, for driving the views
// into each state. Calls the views make are counted.
class StandInModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList libraries MEMBER libraries NOTIFY changed)
    Q_PROPERTY(QString selectedCode MEMBER selectedCode NOTIFY changed)
    Q_PROPERTY(QStringList favoriteLibraryCodes MEMBER favoriteLibraryCodes NOTIFY changed)
    Q_PROPERTY(QStringList recentLibraryCodes MEMBER recentLibraryCodes NOTIFY changed)
    Q_PROPERTY(QString currentLibraryName MEMBER currentLibraryName NOTIFY changed)
    Q_PROPERTY(QVariant selected MEMBER selected NOTIFY selectedChanged)
    Q_PROPERTY(QVariant job MEMBER job NOTIFY changed)
    Q_PROPERTY(bool polling MEMBER polling NOTIFY changed)
    Q_PROPERTY(QDateTime holdingUpdatedAt MEMBER holdingUpdatedAt NOTIFY changed)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasErrorMessage MEMBER hasErrorMessage NOTIFY changed)
    Q_PROPERTY(QVariantList favoriteBooks MEMBER favoriteBooks NOTIFY changed)
    Q_PROPERTY(QVariant nearbyJob MEMBER nearbyJob NOTIFY changed)
    Q_PROPERTY(QVariantList nearbyLibraries MEMBER nearbyLibraries NOTIFY changed)
    Q_PROPERTY(QObject *places MEMBER places NOTIFY changed)

public:
    QVariantList libraries;
    QString selectedCode;
    QStringList favoriteLibraryCodes;
    QStringList recentLibraryCodes;
    QString currentLibraryName = QStringLiteral("未选择");
    QVariant selected;
    QVariant job;
    bool polling = false;
    QDateTime holdingUpdatedAt;
    QString errorMessage;
    bool hasErrorMessage = false;
    QVariantList favoriteBooks;
    QVariant nearbyJob;
    QVariantList nearbyLibraries;
    QObject *places = nullptr; // none: a model from before places

    int startQueryCalls = 0;
    int returnHomeCalls = 0;
    int closeSelectedCalls = 0;
    QList<Library> selectLibraryCalls;
    QList<Library> toggleFavoriteLibraryCalls;
    QList<Book> toggleFavoriteCalls;

    void publish() { Q_EMIT changed(); }
    void setSelected(const QVariant &value)
    {
        selected = value;
        Q_EMIT selectedChanged();
    }

    Q_INVOKABLE void startQuery() { ++startQueryCalls; }
    Q_INVOKABLE void returnHome()
    {
        ++returnHomeCalls;
        setSelected({});
    }
    Q_INVOKABLE void closeSelected()
    {
        ++closeSelectedCalls;
        setSelected({});
    }
    // Like the real model, choosing moves the library to the front of the recents, which
    // re-sorts the selector's list while its row is still handling the click.
    Q_INVOKABLE void selectLibrary(const Library &library)
    {
        selectLibraryCalls.append(library);
        selectedCode = library.code;
        recentLibraryCodes.removeAll(library.code);
        recentLibraryCodes.prepend(library.code);
        publish();
    }
    Q_INVOKABLE void toggleFavoriteLibrary(const Library &library)
    {
        toggleFavoriteLibraryCalls.append(library);
        if (favoriteLibraryCodes.contains(library.code))
            favoriteLibraryCodes.removeAll(library.code);
        else
            favoriteLibraryCodes.append(library.code);
        publish();
    }
    Q_INVOKABLE void toggleFavorite(const Book &book)
    {
        toggleFavoriteCalls.append(book);
        favoriteBooks.append(QVariant::fromValue(book));
        publish();
    }

Q_SIGNALS:
    void changed();
    void selectedChanged();
};
