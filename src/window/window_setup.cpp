#include "window/window_setup.h"

#include "model/app_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace WindowSetup {

namespace {
bool choseRenderLoop = false;
}

QUrl mainQmlUrl()
{
    return QUrl(u"qrc:/qt-project.org/imports/Lendwise/Window/Main.qml"_s);
}

void applyLook()
{
    // The style can be chosen once per process, before the first engine loads Controls.
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    QQuickStyle::setStyle(u"Fusion"_s);
    // The scene graph renders on the GUI thread unless the environment says otherwise. Qt's
    // font cache is per thread: the threaded loop loads every text's font again in its render
    // thread, with FreeType faces and mappings of the CJK files of its own (12 MB for the three
    // faces of the home page) and a heap arena of megabytes more. Nothing here needs that
    // thread: the spinners' RotationAnimators turn on the GUI thread as well.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) {
        qputenv("QSG_RENDER_LOOP", "basic");
        choseRenderLoop = true;
    }
    // Text drawn from each size's own rasterised glyphs. Under OpenGL the default, distance-field
    // glyphs, cost megabytes of texture for the CJK faces and their generation held back the
    // first frame; the pages never scale or rotate their text.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QGuiApplication::setFont(applicationFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)));
}

void keepRenderLoopToOurselves()
{
    // Qt reads the variable once, for the first window; a browser opened for a link from here
    // chooses its own.
    if (choseRenderLoop)
        qunsetenv("QSG_RENDER_LOOP");
    choseRenderLoop = false;
}

void drawAnswersAtOnce(QQuickWindow *window, const AppModel *model)
{
    if (!window || !model)
        return;
    // Posted, so that it is handled after every binding and delegate the change touches. The
    // render loop draws only if something changed; the timer's own request that follows finds
    // nothing left to draw.
    QObject::connect(model->session(), &SearchSession::booksChanged, window, [window] {
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest));
    });
}

std::future<void> loadFontDatabaseInBackground()
{
    return std::async(std::launch::async, [] { QFontDatabase::families(); });
}

QFont applicationFont(const QFont &systemFont)
{
    // Only the family and the size: weight, style and the rest stay the widgets' own defaults.
    const QString family = sansFamily();
    QFont font(family);
    font.setFamilies({family});
    if (systemFont.pointSizeF() > 0)
        font.setPointSizeF(systemFont.pointSizeF());
    else if (systemFont.pixelSize() > 0)
        font.setPixelSize(systemFont.pixelSize());
    return font;
}

QString sansFamily()
{
    return QCoreApplication::translate("Fonts", "Noto Sans CJK SC", "the sans family of this language's glyph forms");
}

QString serifFamily()
{
    return QCoreApplication::translate("Fonts", "Noto Serif CJK SC", "the serif family of this language's glyph forms");
}

} // namespace WindowSetup
