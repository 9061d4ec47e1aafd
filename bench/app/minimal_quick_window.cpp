// The baseline of the start-up and memory figures: the smallest Qt Quick window there is, one
// Text, the same size as the main window. Not a benchmark itself (bench_app_startup runs it).

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    // The text is in Chinese so that the baseline also loads a CJK face, as any window in the
    // application's language must.
    const QByteArray qml = "import QtQuick\n"
                           "Window {\n"
                           "    width: 1040; height: 760; visible: true\n"
                           "    title: \"minimal\"\n"
                           "    Text { anchors.centerIn: parent; text: \"\\u4e00\\u672c\\u4e66\" }\n"
                           "}\n";
    engine.loadData(qml);
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
