#pragma once

#include "model/holdings_check.h"
#include "model/library_choice.h"
#include "model/places.h"
#include "model/recommendations.h"
#include "model/search_session.h"
#include "model/shelves.h"
#include "model/update_check.h"
#include "model/watch_list.h"
#include "platform/timing.h"
#include "server/backend.h"

#include <QObject>
#include <QString>

#include <optional>

class CoverImageRepository;
class SettingsStore;
class Notifier;

// What the model is built from; every service is created once by main() (or by a test) and
// outlives the model.
struct AppModelServices
{
    Backend backend;
    CoverImageRepository *covers = nullptr;
    SettingsStore *settings = nullptr;
    Notifier *notifier = nullptr;
    Timing timing;
    QString appVersion = QStringLiteral(LENDWISE_VERSION);
    // "到馆提醒": main() keeps one for the life of the process, since the checks go on while the
    // window, and with it this model, is gone. Without one the model builds its own.
    WatchList *watchList = nullptr;
    // The server's last answers, shown (marked) when it cannot be reached; null keeps none.
    AnswerStore *answers = nullptr;
    PositionSource *positions = nullptr; // the desktop's location service; none in most tests
};

// The root of the model: it builds the parts from the services, exposes each as a typed
// property, and makes the rules that join two parts (connectParts(), the one place for them).
// Of its own it keeps only what belongs to no part: the window's one error line, the home
// request and the version. Lives on the GUI thread.
//
// A new part is a member, a property and its rules in connectParts().
class AppModel : public QObject
{
    Q_OBJECT

    // The parts.
    Q_PROPERTY(SearchSession *session READ session CONSTANT)
    Q_PROPERTY(HoldingsCheck *check READ check CONSTANT)
    Q_PROPERTY(LibraryChoice *libraries READ libraries CONSTANT)
    Q_PROPERTY(Shelves *shelves READ shelves CONSTANT)
    Q_PROPERTY(Recommendations *recommendations READ recommendations CONSTANT)
    Q_PROPERTY(UpdateCheck *updateCheck READ updateCheck CONSTANT)
    Q_PROPERTY(WatchList *watchList READ watchList CONSTANT)
    // The reader's place for the chooser's order and the nearby check.
    Q_PROPERTY(Places *places READ places CONSTANT)

    // Its own.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int homeRequest READ homeRequest NOTIFY homeRequestChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

public:
    explicit AppModel(AppModelServices services, QObject *parent = nullptr);
    ~AppModel() override;

    SearchSession *session() const { return m_session; }
    HoldingsCheck *check() const { return m_check; }
    LibraryChoice *libraries() const { return m_libraryChoice; }
    Shelves *shelves() const { return m_shelves; }
    Recommendations *recommendations() const { return m_recommendations; }
    UpdateCheck *updateCheck() const { return m_updateCheck; }
    WatchList *watchList() const { return m_watchList; }
    Places *places() const { return m_places; }

    // The latest failure of any part, none once a search or a check starts afresh.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    // Counts the reader's returns home; the page scrolls to the top on each.
    int homeRequest() const { return m_homeRequest; }
    const QString &appVersion() const { return m_appVersion; }

    // The toolbar's home button: the search, the open book and its check end, and the page
    // goes back to the top.
    Q_INVOKABLE void returnHome();

Q_SIGNALS:
    void errorMessageChanged();
    void homeRequestChanged();

private:
    void connectParts();
    void setErrorMessage(const std::optional<QString> &message);

    AppModelServices m_services;
    QString m_appVersion;
    std::optional<QString> m_errorMessage;
    int m_homeRequest = 0;
    // Children, built in this order.
    SearchSession *m_session;
    LibraryChoice *m_libraryChoice;
    HoldingsCheck *m_check;
    Shelves *m_shelves;
    Recommendations *m_recommendations;
    UpdateCheck *m_updateCheck;
    // The one part that may outlive the root: handed in by main(), else a child like the rest.
    WatchList *m_watchList;
    Places *m_places;
};
