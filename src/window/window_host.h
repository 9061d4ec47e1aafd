#pragma once

#include "model/app_model.h"
#include "window/page_presenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Colors;
class DesktopSettings;
class QQmlApplicationEngine;
class QQmlNetworkAccessManagerFactory;
class QQuickWindow;
class ServerPreferences;

// What every window is built from; all of it outlives the host.
struct WindowServices
{
    AppModelServices model;
    WindowOptions page;
    DesktopSettings *desktop = nullptr;
    Colors *colors = nullptr;
    QQmlNetworkAccessManagerFactory *noNetwork = nullptr;
    ServerPreferences *preferences = nullptr; // the server page and About; none in some tests
};

// The window and everything that exists only for it: the QML engine with its scene graph, the
// page presenter and the AppModel. The process may live on without them while the watch list
// needs it (release()); show() builds them again. The services they use stay.
class WindowHost : public QObject
{
    Q_OBJECT
public:
    explicit WindowHost(WindowServices services, QObject *parent = nullptr);
    ~WindowHost() override;

    // Builds the window (shown) unless it is there; false when its QML did not load.
    bool create();
    // Builds the window if needed and brings it to the reader with the request's token.
    bool show(const QString &activationToken = {});
    // The engine, the window, the page and the model go; the heap is handed back to the system.
    void release();

    QQuickWindow *window() const { return m_window; }
    AppModel *model() const { return m_model.get(); }
    bool hasWindow() const { return m_engine != nullptr; }

Q_SIGNALS:
    // A window was built.
    void created(QQuickWindow *window);
    // The reader closed the window; whoever owns the host decides whether the process ends.
    void closed();

private:
    WindowServices m_services;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<PagePresenter> m_page;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QObject> m_geometry;
    QPointer<QQuickWindow> m_window;
};
