#pragma once

#include <QString>

// Guards the start of the GUI: when Qt cannot open a display (no DISPLAY or WAYLAND_DISPLAY,
// or one nobody answers), it would print its platform plugin's diagnostics and abort. Between
// construction and dismiss() a fatal message instead ends the process with status 2 and the
// one line of displayProblem(); the platform's own messages of that moment are held back and
// written out only if the start succeeds.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();

    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // The window system answered: restores the previous message handler and writes the held
    // messages through it.
    void dismiss();

    static QString displayProblem();
    static constexpr int kExitStatus = 2;
};
