// The application in the benchmark's own process: the services of src/window/main.cpp with
// private files, no session bus and the cover warm-up later than any run, the real main window
// on them, and a lendwise-server child with the sample catalogue behind them.
#pragma once

#include "platform/timing.h"
#include "server_process.h"

#include <QTemporaryDir>

#include <memory>

class AppModel;
class Backend;
class CoverImageRepository;
class HttpClient;
class NoNetworkFactory;
class Notifier;
class PagePresenter;
class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQuickWindow;
class SettingsStore;

namespace benchapp {

class InProcessApp
{
public:
    // Before the QGuiApplication: offscreen unless QT_QPA_PLATFORM says otherwise and, without a
    // session bus, one that leads nowhere (D-Bus would otherwise autolaunch a daemon for the
    // motion setting's portal query whenever DISPLAY is set).
    static void prepareEnvironment();

    InProcessApp();
    ~InProcessApp();
    InProcessApp(const InProcessApp &) = delete;
    InProcessApp &operator=(const InProcessApp &) = delete;

    // The server, the services and the exposed window; false, with a note, when one failed.
    bool start();

    const Timing &timing() const { return m_timing; }
    const Backend &backend() const { return *m_backend; }
    AppModel &model() { return *m_model; }
    QQuickWindow *window() const { return m_window; }

private:
    ServerProcess m_server;
    QTemporaryDir m_dir;
    Timing m_timing;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<const HttpClient> m_http;
    std::unique_ptr<const Backend> m_backend;
    std::unique_ptr<CoverImageRepository> m_covers;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<PagePresenter> m_page;
    std::unique_ptr<NoNetworkFactory> m_noNetwork;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace benchapp
