#pragma once

#include <QFont>
#include <QUrl>

#include <future>

class AppModel;
class QQmlApplicationEngine;
class QQuickWindow;

namespace WindowSetup {

// The main QML file, by its resource URL (Qt 6.4 has no loadFromModule).
QUrl mainQmlUrl();

// Controls style, text rendering and the default fonts, named explicitly so that the Chinese
// glyphs come from the Simplified Chinese faces whatever the locale, at the desktop's font size;
// the scene graph's render loop. Call before the first engine and window.
void applyLook();

// Takes the render loop chosen by applyLook() out of the environment again, once the first
// window exists, so that programs started from this one do not inherit it.
void keepRenderLoopToOurselves();

// Draws the frame that shows a new answer as soon as its rows are built. A change otherwise
// waits for the platform window's update timer (5 ms when the platform has no vsync signal, as
// on X11 and offscreen), which only gathers further changes, and an answer comes alone.
void drawAnswersAtOnce(QQuickWindow *window, const AppModel *model);

// Reads the installed fonts into Qt's font database on a worker thread. The first text layout
// would otherwise do it on the GUI thread; started after the application object, it runs while
// the window's QML types load. The database is shared by every thread.
std::future<void> loadFontDatabaseInBackground();

// The window's font: the sans family of the reader's glyph forms at the system font's size.
QFont applicationFont(const QFont &systemFont);

// The CJK faces whose glyph forms are the reader's: each catalogue names its own (Traditional
// Chinese the TC faces), as QML's Theme does with the same texts. Simplified Chinese otherwise.
QString sansFamily();
QString serifFamily();

} // namespace WindowSetup
