#pragma once

#include "platform/desktop_settings.h"

#include <QtQml/qqml.h>

// The desktop's appearance settings as a QML type, for its ColorScheme enum and typed
// properties; main() builds the one instance and hands it to the window as `desktop`.
struct DesktopSettingsForeign
{
    Q_GADGET
    QML_FOREIGN(DesktopSettings)
    QML_NAMED_ELEMENT(DesktopSettings)
    QML_UNCREATABLE("the desktop settings are read by the application")
};
