#include "window/qml_plugins.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The rounded corners of a cover over its drop shadow: what the mask paints there is what the
// page shows without the cover, so the shadow runs on round the corner.
class TestCornerMask : public QObject
{
    Q_OBJECT

private:
    static QImage render(bool withCover)
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral(R"(
            import QtQuick
            import Lendwise.Window
            Window {
                property bool withCover
                width: 200; height: 220; visible: true; color: "#f4f1ea"
                Item {
                    x: 40; y: 40; width: 80; height: 112
                    SoftShadow { id: shade; anchors.fill: parent; radius: 7; blur: 7; offsetY: 4; strength: 0.5 }
                    Rectangle { anchors.fill: parent; color: "#204080"; visible: withCover }
                    CornerMask { anchors.fill: parent; radius: 7; color: "#f4f1ea"; shadow: shade; visible: withCover }
                }
            })"),
                          QUrl::fromLocalFile(u"mask.qml"_s));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"withCover"_s, withCover}}));
        if (!root)
            qWarning() << component.errorString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return {};
        return window->grabWindow();
    }

    static bool near(QColor a, QColor b)
    {
        return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
    }

private Q_SLOTS:
    void cornersShowTheShadow()
    {
        const QImage masked = render(true);
        const QImage bare = render(false);
        QVERIFY(!masked.isNull() && !bare.isNull());
        const qreal ratio = masked.devicePixelRatio();
        // The outermost pixel of each corner, inside the cover's square but outside its rounding.
        for (const QPoint corner : {QPoint(40, 40), QPoint(119, 40), QPoint(40, 151), QPoint(119, 151)}) {
            const QPoint at = (QPointF(corner) * ratio).toPoint();
            const QColor page = bare.pixelColor(at);
            QVERIFY2(near(masked.pixelColor(at), page),
                     qPrintable(u"(%1,%2): %3 where the page shows %4"_s.arg(corner.x())
                                    .arg(corner.y())
                                    .arg(masked.pixelColor(at).name(), page.name())));
        }
        // The bottom corners lie in the shadow: a mask of the plain page colour would differ.
        QVERIFY(!near(bare.pixelColor((QPointF(40, 151) * ratio).toPoint()), QColor(u"#f4f1ea"_s)));
        // The cover itself stays.
        QCOMPARE(masked.pixelColor((QPointF(80, 96) * ratio).toPoint()), QColor(u"#204080"_s));
    }
};

QTEST_MAIN(TestCornerMask)
#include "test_corner_mask.moc"
