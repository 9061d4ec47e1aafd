/*
 * Shows and focuses a window on request, lending the request's token to the process environment
 * only while the window calls run; both activation signals lead into that one routine.
 */
#include "platform/window_activation.h"

#include "platform/application_service.h"
#include "platform/notifications.h"

#include <QWindow>

void raiseWindow(QWindow *window, const QString &activationToken)
{
    if (!window)
        return;
    // The token is for this one request, read by show() of a hidden window or else by
    // requestActivate(); processes started later must not inherit it.
    const bool hadToken = qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN");
    const QByteArray previous = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    // Clears just the minimised bit, so a maximised or full-screen window keeps that state.
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    if (activationToken.isEmpty())
        return;
    // qgetenv() gives an empty array for unset and for empty alike, so hadToken decides between
    // restoring and unsetting.
    if (hadToken)
        qputenv("XDG_ACTIVATION_TOKEN", previous);
    else
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

void raiseOnActivation(QWindow *window, ApplicationService *instance, Notifier *notifier)
{
    if (!window)
        return;
    // With the window as context object, its destruction drops the connection, so the captured
    // pointer cannot dangle.
    if (instance)
        QObject::connect(instance, &ApplicationService::activated, window,
                         [window](const QString &token) { raiseWindow(window, token); });
    if (notifier)
        QObject::connect(notifier, &Notifier::activated, window,
                         [window](const QString &, const QString &token) { raiseWindow(window, token); });
}
