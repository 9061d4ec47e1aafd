#include "window/window_setup.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickStyle>

using namespace Qt::StringLiterals;

namespace WindowSetup {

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
    QFont font(QString::fromLatin1(kSansFamily));
    font.setFamilies({QString::fromLatin1(kSansFamily)});
    font.setPixelSize(13);
    QGuiApplication::setFont(font);
}

} // namespace WindowSetup
