#pragma once

#include "covers/cover_image_repository.h"
#include "fake_desktop.h"
#include "loopback_server.h"
#include "model/app_model.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "server/answer_store.h"
#include "server/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

// Short timers for tests; every other value stays as the product has it.
Timing fastTiming();

// Everything a model needs, built for one test: a scripted server on loopback, a settings file
// and a cover cache in a temporary folder, and a notification service on a private bus.
class ModelFixture
{
public:
    explicit ModelFixture(PrivateBus *bus = nullptr, Timing timing = fastTiming());
    ~ModelFixture();

    AppModel &start();
    // The model goes away and a new one starts from what the first one stored on disk.
    AppModel &restart();
    AppModel &model() { return *m_model; }
    void stop();

    LoopbackServer server;
    QNetworkAccessManager manager;
    std::unique_ptr<HttpClient> http;
    QTemporaryDir dir;
    Timing timing;
    QString appVersion = QStringLiteral(LENDWISE_VERSION);
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CoverImageRepository> covers;
    std::unique_ptr<FakeNotificationService> notifications; // null without a bus
    std::unique_ptr<Notifier> notifier;
    WatchList *watchList = nullptr; // handed to the model when set
    // The server's kept answers: none unless keepAnswers() was called before start().
    std::unique_ptr<AnswerStore> answers;
    void keepAnswers();

    // Paths of the requests whose answers have arrived (the awaiting task has already
    // resumed by the time a test sees the entry).
    QStringList finishedPaths;
    int finished(const QString &path) const { return int(finishedPaths.count(path)); }

    // What a fresh store reads back from the settings file now.
    std::unique_ptr<SettingsStore> storedSettings();
    Backend backend() const;

private:
    std::unique_ptr<AppModel> m_model;
    int m_copies = 0;
};

// Server-side JSON (snake_case keys) of the records the tests script.
Book makeBook(const QString &id, const QString &title, const QString &isbn = QString(),
              const QString &publisher = QString(), const QString &pubdate = QString());
QJsonObject serverBook(const Book &book);
QByteArray librariesBody(const QList<Library> &libraries);
QByteArray searchBody(const QString &query, const QList<Book> &books, std::optional<bool> cacheHit = {},
                      std::optional<bool> stale = {});
QByteArray suggestionsBody(const QString &query, const QStringList &suggestions);
QByteArray recommendationsBody(const QList<QString> &isbns, const QUrl &coverBase = {});
QByteArray bookPageBody(const Book &book, const QJsonObject &libraryResult);
QJsonObject libraryResult(const QString &code, const QString &name, const QString &status,
                          std::optional<bool> available, qint64 total, qint64 availableCopies,
                          std::optional<QString> error = {});
QByteArray errorBody(const QString &message);

QList<Library> twoLibraries();
