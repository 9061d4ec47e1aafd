#pragma once

#include "covers/cover_image_repository.h"
#include "model/app_model.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "server/answer_store.h"
#include "server/backend.h"
#include "server/http_client.h"
#include "window/icons/colors.h"
#include "window/image_network.h"
#include "window/page_presenter.h"
#include "window/server_preferences.h"

#include "loopback_server.h"

#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The real window on the offscreen platform, against a loopback backend with a small catalogue.
// Timers are the product's except where the test's Timing says otherwise.
class WindowFixture
{
public:
    struct Options
    {
        bool reduceMotion = true;
        Timing timing = fastTiming();
        QStringList recentQueries;
        QList<Book> favoriteBooks;
        QList<Book> recentlyViewedBooks;
        QString selectedCode;
        std::chrono::milliseconds recommendationsDelay{0};
        QByteArray appVersionAnswer = R"({"version":"2.1.0","download_url":"https://example.cn/lendwise"})";
        // Keeps the server's answers in a store of the test's own, for when it goes away.
        bool keepAnswers = false;
        // The page's clock, for the age of a kept answer; the system's when empty.
        std::function<QDateTime()> clock;
        // Called as soon as the window is loaded, before it is shown and draws a frame.
        std::function<void(QQuickWindow *)> loaded;
    };

    static Timing fastTiming();
    static Book catalogueBook(const QString &id, const QString &title, const QString &publisher,
                              const QString &pubdate);

    // The search endpoint's answer finding `books` for `query`.
    static QByteArray searchAnswerFor(const QString &query, const QList<Book> &books);

    WindowFixture();
    ~WindowFixture();

    // Builds the services, the model and the window; false with a test failure otherwise.
    bool start(const Options &options);
    bool start() { return start(Options{}); }

    LoopbackServer &server() { return m_server; }
    AppModel &model() { return *m_model; }
    PagePresenter &page() { return *m_page; }
    // The preferences' server page talks through a client of its own that trusts no extra
    // CA, so that the loopback server's certificate is one the system does not vouch for.
    ServerPreferences &preferences() { return *m_preferences; }
    ServerTrust &trust() { return *m_trust; }
    QQuickWindow *window() const { return m_window; }
    Colors &colors() { return *m_colors; }
    QQmlApplicationEngine &engine() { return *m_engine; }

    QQuickItem *item(const QString &objectName) const;
    // Texts of every visible text item in the window, top to bottom.
    QStringList visibleTexts() const;
    bool showsText(const QString &text) const { return visibleTexts().contains(text); }
    // Name and description of every element of the accessibility tree, as a screen reader
    // gets them over AT-SPI.
    QStringList accessibleTexts() const;
    // Visible texts that no accessible element names or describes.
    QStringList unreachableTexts() const;
    // Shown buttons, links, text fields, list items and headings that a screen reader finds
    // without a name, as "role at x,y".
    QStringList namelessElements() const;
    // The item holding keyboard focus, and whether its focus ring is drawn.
    QQuickItem *focused() const { return m_window->activeFocusItem(); }
    static bool showsFocusRing(QQuickItem *item);
    // The visible item of the button (or other control) whose text or accessible name is `text`.
    QQuickItem *control(const QString &text) const;
    void click(QQuickItem *item);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    QQuickItem *searchField() const { return item(QStringLiteral("searchField")); }
    qreal scrollY() const;
    void scrollTo(qreal y);
    void scrollToEnd();

    // Saves the window as screenshots/page-<name>.png under the build tree, and the same page
    // in the dark scheme as page-<name>-dark.png (switched live and back).
    void screenshot(const QString &name) const;

private:
    LoopbackServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<CoverImageRepository> m_covers;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<AnswerStore> m_answers;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<PagePresenter> m_page;
    std::unique_ptr<QNetworkAccessManager> m_preferencesNetwork;
    std::unique_ptr<HttpClient> m_preferencesHttp;
    std::unique_ptr<ServerTrust> m_trust;
    std::unique_ptr<ServerPreferences> m_preferences;
    std::unique_ptr<NoNetworkFactory> m_noNetwork;
    std::unique_ptr<Colors> m_colors;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
