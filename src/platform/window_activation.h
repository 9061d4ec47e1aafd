#pragma once

#include <QString>

class QWindow;

// Brings the window to the reader when the desktop asks for it (a second launch, a click on a
// notification): shown, out of the minimised state, raised and focused. A Wayland compositor
// hands the focus over only with the activation token of the request; Qt's Wayland client reads
// it from XDG_ACTIVATION_TOKEN while the window asks for activation.
void raiseWindow(QWindow *window, const QString &activationToken = {});

class ApplicationService;
class Notifier;

// Raises the window whenever a second launch (through the application service) or a click on
// one of its notifications asks for it, with that request's token. Either may be null.
void raiseOnActivation(QWindow *window, ApplicationService *instance, Notifier *notifier);
