#pragma once

#include <QProcessEnvironment>

#include <functional>
#include <optional>

// The reader's wish for less motion. LENDWISE_REDUCE_MOTION=1 asks for it and =0 refuses it
// whatever the desktop says; otherwise GNOME's org.gnome.desktop.interface enable-animations
// decides (false means reduce), and without a readable desktop setting there is full motion.
using AnimationsSettingReader = std::function<std::optional<bool>()>;

bool reduceMotion(const QProcessEnvironment &environment, const AnimationsSettingReader &readAnimationsEnabled);
bool reduceMotion(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// GNOME's enable-animations, from the desktop portal, else from the gsettings tool; nothing
// when neither answers.
std::optional<bool> gnomeAnimationsEnabled();
