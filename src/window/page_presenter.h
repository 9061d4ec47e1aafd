#pragma once

#include "platform/timing.h"
#include "records/records.h"
#include "window/book_rows.h"
#include "window/page_state.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppModel;

// What the window knows besides the model: built once by main() (or a test).
struct WindowOptions
{
    QUrl homepageUrl;
    bool reduceMotion = false;
    Timing timing;
    // The moment a kept answer's age is told against; the system clock when empty.
    std::function<QDateTime()> clock = {};
};

// The search page's derived state, read from the model's parts on every change of theirs:
// which section shows, the texts the page builds, the enabling rules. QML only binds to these.
// Each value has a signal of its own, emitted only when the value has changed, so that a
// binding is evaluated again only when what it shows is different.
//
// A search that has just started holds the page as it was: until its answer, its end or the
// skeleton delay, every value here stays what it was before Return, so that a quick answer is
// the very next frame and no frame of a half-cleared page is painted before it.
class PagePresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application with its model")

    // Hero.
    Q_PROPERTY(qreal heroTopPadding READ heroTopPadding NOTIFY heroTopPaddingChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY canSearchChanged)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY showsClearButtonChanged)
    Q_PROPERTY(bool offersHome READ offersHome NOTIFY offersHomeChanged)
    Q_PROPERTY(bool showsSuggestions READ showsSuggestions NOTIFY showsSuggestionsChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int selectedSuggestionIndex READ selectedSuggestionIndex NOTIFY selectedSuggestionIndexChanged)
    Q_PROPERTY(bool showsRecentQueries READ showsRecentQueries NOTIFY showsRecentQueriesChanged)
    // Its own signal, so that the chips are rebuilt only when the queries change, and only
    // while they show.
    Q_PROPERTY(QStringList recentQueries READ recentQueries NOTIFY recentQueriesChanged)
    // Search state.
    Q_PROPERTY(bool showsSkeleton READ showsSkeleton NOTIFY showsSkeletonChanged)
    Q_PROPERTY(bool showsRecommendationSpinner READ showsRecommendationSpinner NOTIFY showsRecommendationSpinnerChanged)
    Q_PROPERTY(bool showsErrorLine READ showsErrorLine NOTIFY showsErrorLineChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Result list.
    Q_PROPERTY(bool showsResults READ showsResults NOTIFY showsResultsChanged)
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY showsNoResultsChanged)
    Q_PROPERTY(bool showsSearchFailure READ showsSearchFailure NOTIFY showsSearchFailureChanged)
    Q_PROPERTY(QString searchFailureText READ searchFailureText NOTIFY searchFailureTextChanged)
    // The books on show are a kept answer: the source line is then this mark, never a current one.
    Q_PROPERTY(bool showsKeptResults READ showsKeptResults NOTIFY showsKeptResultsChanged)
    Q_PROPERTY(QString keptRecommendationsNote READ keptRecommendationsNote NOTIFY keptRecommendationsNoteChanged)
    Q_PROPERTY(bool showsRecommendations READ showsRecommendations NOTIFY showsRecommendationsChanged)
    Q_PROPERTY(bool showsFilterEmpty READ showsFilterEmpty NOTIFY showsFilterEmptyChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countLineChanged)
    Q_PROPERTY(bool showsSourceMessage READ showsSourceMessage NOTIFY showsSourceMessageChanged)
    Q_PROPERTY(QString sourceMessage READ sourceMessage NOTIFY sourceMessageChanged)
    // The rows, changed in place; the filter menus' options have their own signal, so that
    // the menus are rebuilt only when the books change.
    Q_PROPERTY(BookRows *resultRows READ resultRows CONSTANT)
    Q_PROPERTY(QStringList publisherOptions READ publisherOptions NOTIFY filterOptionsChanged)
    Q_PROPERTY(QStringList yearOptions READ yearOptions NOTIFY filterOptionsChanged)
    Q_PROPERTY(int publisherFilterIndex READ publisherFilterIndex NOTIFY publisherFilterIndexChanged)
    Q_PROPERTY(int yearFilterIndex READ yearFilterIndex NOTIFY yearFilterIndexChanged)
    Q_PROPERTY(QString emptySearchTitle READ emptySearchTitle NOTIFY emptySearchTitleChanged)
    Q_PROPERTY(QStringList emptySearchOffers READ emptySearchOffers NOTIFY emptySearchOffersChanged)
    // Shelves.
    Q_PROPERTY(bool showsShelves READ showsShelves NOTIFY showsShelvesChanged)
    Q_PROPERTY(bool showsFavoriteShelf READ showsFavoriteShelf NOTIFY showsFavoriteShelfChanged)
    Q_PROPERTY(bool showsRecentShelf READ showsRecentShelf NOTIFY showsRecentShelfChanged)
    // "到馆提醒", above the other shelves while something is watched and no results show.
    Q_PROPERTY(bool showsWatchShelf READ showsWatchShelf NOTIFY showsWatchShelfChanged)
    Q_PROPERTY(QVariantList favoriteShelfBooks READ favoriteShelfBooks NOTIFY favoriteShelfBooksChanged)
    Q_PROPERTY(QVariantList recentShelfBooks READ recentShelfBooks NOTIFY recentShelfBooksChanged)
    Q_PROPERTY(QString favoriteShelfValue READ favoriteShelfValue NOTIFY favoriteShelfValueChanged)
    Q_PROPERTY(QString recentShelfValue READ recentShelfValue NOTIFY recentShelfValueChanged)
    // Footer.
    Q_PROPERTY(bool showsUpdateLink READ showsUpdateLink NOTIFY showsUpdateLinkChanged)
    Q_PROPERTY(QUrl updateUrl READ updateUrl NOTIFY updateUrlChanged)
    Q_PROPERTY(QString updateLinkText READ updateLinkText NOTIFY updateLinkTextChanged)
    Q_PROPERTY(QUrl homepageUrl READ homepageUrl CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString headline READ headline CONSTANT)
    Q_PROPERTY(QString plainHeadline READ plainHeadline CONSTANT)
    // Window.
    Q_PROPERTY(bool showsDetailSheet READ showsDetailSheet NOTIFY showsDetailSheetChanged)
    Q_PROPERTY(QStringList detailSheetKeys READ detailSheetKeys NOTIFY detailSheetKeysChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
    Q_PROPERTY(int scrollToTopDuration READ scrollToTopDuration CONSTANT)
    Q_PROPERTY(int skeletonPulseDuration READ skeletonPulseDuration CONSTANT)

public:
    PagePresenter(AppModel *model, WindowOptions options, QObject *parent = nullptr);

    PageState::Inputs inputs() const;

    qreal heroTopPadding() const;
    bool canSearch() const;
    bool showsClearButton() const;
    bool offersHome() const;
    bool showsSuggestions() const;
    QStringList suggestions() const;
    int selectedSuggestionIndex() const;
    bool showsRecentQueries() const;
    bool showsSkeleton() const;
    bool showsRecommendationSpinner() const;
    bool showsErrorLine() const;
    QString errorText() const;
    bool showsResults() const;
    bool showsNoResults() const;
    bool showsSearchFailure() const;
    QString searchFailureText() const;
    bool showsKeptResults() const;
    QString keptRecommendationsNote() const;
    bool showsRecommendations() const;
    bool showsFilterEmpty() const;
    QString countLine() const;
    bool showsSourceMessage() const;
    QString sourceMessage() const;
    BookRows *resultRows() { return &m_resultRows; }
    QStringList publisherOptions() const { return m_shown.publisherOptions; }
    QStringList yearOptions() const { return m_shown.yearOptions; }
    QStringList recentQueries() const { return m_shown.inputs.recentQueries; }
    // True while a young search holds the page's picture.
    bool holding() const { return m_held.has_value(); }
    // Position of the current filter among its menu's options, -1 when it is not one of them.
    int publisherFilterIndex() const;
    int yearFilterIndex() const;
    QString emptySearchTitle() const;
    QStringList emptySearchOffers() const;
    bool showsShelves() const;
    bool showsFavoriteShelf() const;
    bool showsRecentShelf() const;
    bool showsWatchShelf() const;
    QVariantList favoriteShelfBooks() const;
    QVariantList recentShelfBooks() const;
    QString favoriteShelfValue() const;
    QString recentShelfValue() const;
    bool showsUpdateLink() const;
    QUrl updateUrl() const;
    QString updateLinkText() const;
    const QUrl &homepageUrl() const { return m_options.homepageUrl; }
    QString versionText() const;
    static QString headline() { return PageState::headline(); }
    static QString plainHeadline() { return PageState::plainHeadline(); }
    bool showsDetailSheet() const;
    QStringList detailSheetKeys() const;
    bool reduceMotion() const { return m_options.reduceMotion; }
    int scrollToTopDuration() const;
    int skeletonPulseDuration() const;

Q_SIGNALS:
    // Each derived value notifies only when it has changed.
    void heroTopPaddingChanged();
    void canSearchChanged();
    void showsClearButtonChanged();
    void offersHomeChanged();
    void showsSuggestionsChanged();
    void suggestionsChanged();
    void selectedSuggestionIndexChanged();
    void showsRecentQueriesChanged();
    void showsSkeletonChanged();
    void showsRecommendationSpinnerChanged();
    void showsErrorLineChanged();
    void errorTextChanged();
    void showsResultsChanged();
    void showsNoResultsChanged();
    void showsSearchFailureChanged();
    void searchFailureTextChanged();
    void showsKeptResultsChanged();
    void keptRecommendationsNoteChanged();
    void showsRecommendationsChanged();
    void showsFilterEmptyChanged();
    void countLineChanged();
    void showsSourceMessageChanged();
    void sourceMessageChanged();
    void publisherFilterIndexChanged();
    void yearFilterIndexChanged();
    void emptySearchTitleChanged();
    void emptySearchOffersChanged();
    void showsShelvesChanged();
    void showsFavoriteShelfChanged();
    void showsRecentShelfChanged();
    void showsWatchShelfChanged();
    void favoriteShelfBooksChanged();
    void recentShelfBooksChanged();
    void favoriteShelfValueChanged();
    void recentShelfValueChanged();
    void showsUpdateLinkChanged();
    void updateUrlChanged();
    void updateLinkTextChanged();
    void showsDetailSheetChanged();
    void detailSheetKeysChanged();
    void filterOptionsChanged();
    void recentQueriesChanged();
    // After the values above, once for every change of the page's picture.
    void changed();

private:
    // What the page shows of the model beside the plain inputs.
    struct Shown
    {
        PageState::Inputs inputs;
        QStringList suggestions;
        int selectedSuggestionIndex = -1;
        std::optional<QString> error;
        std::optional<QString> searchFailure;
        std::optional<QDateTime> keptAt;
        std::optional<QDateTime> recommendationsKeptAt;
        QString sourceMessage;
        QString publisherFilter;
        QString yearFilter;
        QList<Book> books; // the filtered rows, live; the shown ones are m_resultRows
        QStringList publisherOptions;
        QStringList yearOptions;
    };

    Shown liveShown() const;
    QDateTime now() const;
    const Shown &current() const { return m_held ? *m_held : m_live; }
    // Every property signal of `part` reaches modelChanged().
    void listenTo(const QObject *part);
    Q_SLOT void modelChanged();
    void searchingChanged();
    // Notifies each derived value that differs from the one last published, then `changed`.
    void publish();
    QVariantList derivedValues() const;
    void refreshResults();
    void refreshRecentQueries();

    QPointer<AppModel> m_model;
    WindowOptions m_options;
    QTimer m_skeletonTimer;
    bool m_skeletonDue = false;
    // The live values (refreshed on every model change) and, while a young search holds the
    // page, the values from before it started.
    Shown m_live;
    std::optional<Shown> m_held;
    Shown m_shown; // the options and recent queries last handed to the page
    // The properties that notify for themselves, and their values last published.
    QList<int> m_derived;
    QVariantList m_published;
    BookRows m_resultRows;
};

// Per-item texts and rules for the leaf views, which get plain values and never the model.
// Stateless; dependencies are passed as arguments so that bindings re-evaluate.
class Format : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool isHighlighted(int position, int selectedIndex);
    Q_INVOKABLE static QString suggestionHint(int position, int selectedIndex);
    Q_INVOKABLE static bool hasDividerAfter(const QStringList &suggestions, int position);
    Q_INVOKABLE static QString byline(const Book &book);
    Q_INVOKABLE static QString isbnLine(const Book &book);
    Q_INVOKABLE static QString introLine(const Book &book);
    Q_INVOKABLE static bool usesWideActionButton(qreal rowWidth);
    Q_INVOKABLE static qreal revealOffset(qreal top, qreal bottom, qreal contentY, qreal viewHeight,
                                          qreal contentHeight);
    Q_INVOKABLE static QString cardHelp(const Book &book);
    Q_INVOKABLE static QString cardAccessibleLabel(const Book &book);
    Q_INVOKABLE static QString ratingText(const Book &book);
    Q_INVOKABLE static QString resultRowHint(const QString &libraryName);
    Q_INVOKABLE static QString resultRowAccessibleName(const Book &book);
    Q_INVOKABLE static QString actionButtonName(const QString &libraryName);
    Q_INVOKABLE static bool showsRating(const Book &book);
};
