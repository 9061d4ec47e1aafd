#pragma once

#include "records/records.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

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
    Q_PROPERTY(bool selectedWatched MEMBER selectedWatched NOTIFY changed)
    Q_PROPERTY(QObject *watchList MEMBER watchList CONSTANT)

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
    bool selectedWatched = false;
    QObject *watchList = nullptr;

    int startQueryCalls = 0;
    int returnHomeCalls = 0;
    int closeSelectedCalls = 0;
    QList<Library> selectLibraryCalls;
    QList<Library> toggleFavoriteLibraryCalls;
    QList<Book> toggleFavoriteCalls;
    QList<Book> toggleWatchCalls;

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
    Q_INVOKABLE void toggleWatch(const Book &book)
    {
        toggleWatchCalls.append(book);
        selectedWatched = !selectedWatched;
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
