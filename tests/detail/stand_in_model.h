#pragma once

#include "model/holdings_check.h"
#include "model/library_choice.h"
#include "model/places.h"
#include "model/shelves.h"
#include "model/watch_list.h"
#include "records/records.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The stand-ins never reach a server: nothing starts the list, and the check's calls are counted.
inline Backend noServer()
{
    return Backend(QUrl(), nullptr);
}

// The library choice without a server: the test sets the list, the choice, the favourites and
// the recents; choosing and starring are the real part's. Each choice is recorded.
class StandInLibraries : public LibraryChoice
{
    Q_OBJECT

public:
    StandInLibraries()
        : LibraryChoice(noServer(), nullptr)
    {
        connect(this, &LibraryChoice::libraryChosen, this,
                [this](const Library &library) { selectLibraryCalls.append(library); });
    }

    QList<Library> selectLibraryCalls;

    void setList(const QList<Library> &libraries) { setLibraries(libraries); }
    void setChosen(const QString &code) { setSelectedCode(code); }
    void setFavorites(const QStringList &codes) { setFavoriteLibraryCodes(QSet<QString>(codes.begin(), codes.end())); }
    void setRecents(const QStringList &codes) { setRecentLibraryCodes(codes); }
};

// The holdings check without a server: the test puts it into each state a view shows, and
// counts the checks the views ask for.
class StandInCheck : public HoldingsCheck
{
    Q_OBJECT

public:
    explicit StandInCheck(const LibraryChoice *libraries)
        : HoldingsCheck(noServer(), Timing(), libraries, nullptr)
    {
    }

    int startQueryCalls = 0;
    int closeSelectedCalls = 0;
    QList<Book> toggleWatchCalls;

    void startQuery() override { ++startQueryCalls; }
    // Watching flips at once, as the real check does with a library chosen.
    void toggleWatch(const Book &book) override
    {
        toggleWatchCalls.append(book);
        setSelectedWatched(!selectedWatched());
    }
    void setWatched(bool watched) { setSelectedWatched(watched); }
    void closeSelected() override
    {
        ++closeSelectedCalls;
        setSelected(std::nullopt);
    }

    void setBook(const std::optional<Book> &book) { setSelected(book); }
    void setOutcome(const std::optional<JobStatus> &job) { setJob(job); }
    void setChecking(bool polling) { setPolling(polling); }
    void setUpdatedAt(const QDateTime &time) { setHoldingUpdatedAt(time); }
    void setKept(const std::optional<QDateTime> &time) { setKeptAt(time); }
    void setNearbyJob(const std::optional<JobStatus> &job)
    {
        setNearby(job ? QVariant::fromValue(*job) : QVariant(), nearbyLibraryValues());
    }
    void setNearbyLibraries(const QVariantList &libraries) { setNearby(nearbyJobValue(), libraries); }
};

// The reader's place without a location service or settings: the test puts a place in, and
// the views' calls are counted instead of acted on.
class StandInPlaces : public Places
{
    Q_OBJECT

public:
    StandInPlaces()
        : Places(nullptr, nullptr)
    {
    }

    int useLocationCalls = 0;
    int declineCalls = 0;
    QStringList chosenDistricts;

    void useLocation() override { ++useLocationCalls; }
    void decline() override { ++declineCalls; }
    void chooseDistrict(const QString &province, const QString &city, const QString &district) override
    {
        chosenDistricts.append(province + u'/' + city + u'/' + district);
    }
    void put(const lendwise::places::ReaderPlace &place) { setPlace(place); }
};

// What the sheet takes: the parts and the window's error line, and the home button's request.
class StandInModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LibraryChoice *libraries READ librariesPart CONSTANT)
    Q_PROPERTY(HoldingsCheck *check READ checkPart CONSTANT)
    Q_PROPERTY(Shelves *shelves READ shelvesPart CONSTANT)
    Q_PROPERTY(WatchList *watchList READ watchListPart CONSTANT)
    Q_PROPERTY(Places *places READ placesPart CONSTANT)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasErrorMessage MEMBER hasErrorMessage NOTIFY changed)

public:
    StandInLibraries libraryChoice;
    StandInCheck holdings{&libraryChoice};
    Shelves shelves{nullptr};
    WatchList watchList{noServer(), nullptr, nullptr, Timing()};
    StandInPlaces readerPlaces;
    QString errorMessage;
    bool hasErrorMessage = false;
    int returnHomeCalls = 0;

    LibraryChoice *librariesPart() { return &libraryChoice; }
    HoldingsCheck *checkPart() { return &holdings; }
    Shelves *shelvesPart() { return &shelves; }
    WatchList *watchListPart() { return &watchList; }
    Places *placesPart() { return &readerPlaces; }

    void publish() { Q_EMIT changed(); }

    Q_INVOKABLE void returnHome()
    {
        ++returnHomeCalls;
        holdings.setBook(std::nullopt);
    }

Q_SIGNALS:
    void changed();
};
