#pragma once

#include "platform/ui_language.h"

class QCoreApplication;

namespace Translations {

// Installs the catalogue of `language` (and Qt's own, where the system has it) on the
// application, before any text is made. Simplified Chinese needs no catalogue of ours.
// False when a catalogue that should be compiled in is missing.
bool install(QCoreApplication *application, UiLanguage language);

} // namespace Translations
