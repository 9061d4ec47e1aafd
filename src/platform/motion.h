#pragma once

#include <QProcessEnvironment>

#include <functional>
#include <optional>

// The reader's wish for less motion. LENDWISE_REDUCE_MOTION=1 asks for it and =0 refuses it
// whatever the desktop says; otherwise GNOME's org.gnome.desktop.interface enable-animations
// decides (false means reduce), and without a readable desktop setting there is full motion.
// The application reads the desktop's answer through DesktopSettings (desktop_settings.h).
using AnimationsSettingReader = std::function<std::optional<bool>()>;

bool reduceMotion(const QProcessEnvironment &environment, const AnimationsSettingReader &readAnimationsEnabled);
// The environment's answer alone, for views built without the desktop's settings.
bool reduceMotion(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
