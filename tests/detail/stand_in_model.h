#pragma once

#include "records/records.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The QML-facing surface of the shelves the sheet uses; calls are counted.
class StandInShelves : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList favoriteBooks MEMBER favoriteBooks NOTIFY changed)

public:
    QVariantList favoriteBooks;
    QList<Book> toggleFavoriteCalls;

    Q_INVOKABLE void toggleFavorite(const Book &book)
    {
        toggleFavoriteCalls.append(book);
        favoriteBooks.append(QVariant::fromValue(book));
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

// The QML-facing surface of the library choice; calls are counted.
class StandInLibraries : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList libraries MEMBER libraries NOTIFY changed)
    Q_PROPERTY(QString selectedCode MEMBER selectedCode NOTIFY changed)
    Q_PROPERTY(QStringList favoriteLibraryCodes MEMBER favoriteLibraryCodes NOTIFY changed)
    Q_PROPERTY(QStringList recentLibraryCodes MEMBER recentLibraryCodes NOTIFY changed)
    Q_PROPERTY(QString currentLibraryName MEMBER currentLibraryName NOTIFY changed)

public:
    QVariantList libraries;
    QString selectedCode;
    QStringList favoriteLibraryCodes;
    QStringList recentLibraryCodes;
    QString currentLibraryName = QStringLiteral("未选择");
    QList<Library> selectLibraryCalls;
    QList<Library> toggleFavoriteLibraryCalls;

    void publish() { Q_EMIT changed(); }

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

Q_SIGNALS:
    void changed();
};

// The QML-facing surface of the holdings check, with plain members; calls are counted.
class StandInCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant selected MEMBER selected NOTIFY selectedChanged)
    Q_PROPERTY(QVariant job MEMBER job NOTIFY changed)
    Q_PROPERTY(bool polling MEMBER polling NOTIFY changed)
    Q_PROPERTY(QDateTime holdingUpdatedAt MEMBER holdingUpdatedAt NOTIFY changed)
    Q_PROPERTY(QVariant nearbyJob MEMBER nearbyJob NOTIFY changed)
    Q_PROPERTY(QVariantList nearbyLibraries MEMBER nearbyLibraries NOTIFY changed)

public:
    QVariant selected;
    QVariant job;
    bool polling = false;
    QDateTime holdingUpdatedAt;
    QVariant nearbyJob;
    QVariantList nearbyLibraries;

    int startQueryCalls = 0;
    int closeSelectedCalls = 0;

    void publish() { Q_EMIT changed(); }
    void setSelected(const QVariant &value)
    {
        selected = value;
        Q_EMIT selectedChanged();
    }

    Q_INVOKABLE void startQuery() { ++startQueryCalls; }
    Q_INVOKABLE void closeSelected()
    {
        ++closeSelectedCalls;
        setSelected({});
    }

Q_SIGNALS:
    void changed();
    void selectedChanged();
};

// The QML-facing surface of the application model and its parts, for driving the views into
// each state.
class StandInModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(StandInLibraries *libraries READ librariesPart CONSTANT)
    Q_PROPERTY(StandInCheck *check READ checkPart CONSTANT)
    Q_PROPERTY(StandInShelves *shelves READ shelvesPart CONSTANT)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasErrorMessage MEMBER hasErrorMessage NOTIFY changed)

public:
    StandInLibraries libraryChoice;
    StandInCheck holdings;
    StandInShelves shelves;
    QString errorMessage;
    bool hasErrorMessage = false;

    int returnHomeCalls = 0;

    StandInLibraries *librariesPart() { return &libraryChoice; }
    StandInCheck *checkPart() { return &holdings; }
    StandInShelves *shelvesPart() { return &shelves; }

    void publish()
    {
        libraryChoice.publish();
        holdings.publish();
        Q_EMIT changed();
    }

    Q_INVOKABLE void returnHome()
    {
        ++returnHomeCalls;
        holdings.setSelected({});
    }

Q_SIGNALS:
    void changed();
};
