/*
 * Checks the wrapping layout at two levels. The table-driven tests call the plain functions for
 * measuring and placing with lists of sizes, with no QML involved. The last test loads the QML
 * item in a real window and expects the same arithmetic from it, before and after a child grows.
 */
#include "window/flow_layout.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Refers to the module's plugin by name so that the linker keeps it; the QML below needs it for
// import Lendwise.Window.
Q_IMPORT_QML_PLUGIN(Lendwise_WindowPlugin)

using namespace Qt::StringLiterals;

using Sizes = QList<QSizeF>;
using Points = QList<QPointF>;

class TestFlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void measure_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<qreal>("proposedWidth"); // < 0: unspecified
        QTest::addColumn<QSizeF>("expected");

        QTest::addRow("no children, width unspecified") << Sizes{} << 8.0 << -1.0 << QSizeF(680, 0);
        QTest::addRow("no children, width 300") << Sizes{} << 8.0 << 300.0 << QSizeF(300, 0);
        // Two children take 100 + 8 + 100 = 208; a third would need 316, over 300. Two lines of 20
        // with a gap of 8 give 48.
        QTest::addRow("three of 100 wrap after two")
            << Sizes{{100, 20}, {100, 20}, {100, 20}} << 8.0 << 300.0 << QSizeF(300, 48);
        // A line that fills the width exactly does not wrap.
        QTest::addRow("146 + 8 + 146 fits exactly") << Sizes{{146, 20}, {146, 20}} << 8.0 << 300.0 << QSizeF(300, 20);
        // The reported width stays the proposed 300, not the child's 500.
        QTest::addRow("one child wider than the width stays on its line")
            << Sizes{{500, 20}} << 8.0 << 300.0 << QSizeF(300, 20);
        QTest::addRow("first line as high as its tallest child")
            << Sizes{{100, 20}, {100, 30}, {200, 10}} << 8.0 << 300.0 << QSizeF(300, 30 + 8 + 10);
        // 300 + 8 + 300 = 608 fits in 680, but a third child would make it 916 and so wraps.
        QTest::addRow("unspecified width measures against 680")
            << Sizes{{300, 20}, {300, 20}, {300, 20}} << 8.0 << -1.0 << QSizeF(680, 48);
        // 3 * 96 + 2 * 8 = 304 fits; counting a gap after the last child would give 312 and wrap
        // it.
        QTest::addRow("trailing spacing never forces a wrap")
            << Sizes{{96, 20}, {96, 20}, {96, 20}} << 8.0 << 304.0 << QSizeF(304, 20);
    }

    void measure()
    {
        QFETCH(Sizes, sizes);
        QFETCH(qreal, spacing);
        QFETCH(qreal, proposedWidth);
        QFETCH(QSizeF, expected);
        // A table column holds a plain number, so a negative width stands for "no proposal" and is
        // turned into an empty optional here.
        const std::optional<qreal> proposal = proposedWidth < 0 ? std::nullopt : std::optional<qreal>(proposedWidth);
        QCOMPARE(flow::measure(sizes, spacing, proposal), expected);
    }

    void place_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<Points>("expected");

        QTest::addRow("no children") << QRectF(0, 0, 300, 0) << Sizes{} << 8.0 << Points{};
        // Positions include the origin of the bounds: the second child is at 10 + 100 + 8 = 118,
        // and the second line at 5 + 20 + 8 = 33.
        QTest::addRow("third child starts the second line")
            << QRectF(10, 5, 300, 48) << Sizes{{100, 20}, {100, 20}, {100, 20}} << 8.0
            << Points{{10, 5}, {118, 5}, {10, 33}};
        QTest::addRow("146 + 8 + 146 on one line")
            << QRectF(0, 0, 300, 20) << Sizes{{146, 20}, {146, 20}} << 8.0 << Points{{0, 0}, {154, 0}};
        QTest::addRow("wide child overflows at the left edge")
            << QRectF(0, 0, 300, 20) << Sizes{{500, 20}} << 8.0 << Points{{0, 0}};
        // The wide child fits beside neither neighbour, so each gets its own line, at steps of 20
        // + 8. The third line ends at 76, beyond the bounds' height of 48, which does not limit
        // placing.
        QTest::addRow("wide child after another goes to its own line")
            << QRectF(0, 0, 300, 48) << Sizes{{50, 20}, {500, 20}, {20, 20}} << 8.0 << Points{{0, 0}, {0, 28}, {0, 56}};
        QTest::addRow("second line starts below the tallest child")
            << QRectF(0, 0, 300, 0) << Sizes{{100, 20}, {100, 30}, {200, 10}} << 8.0
            << Points{{0, 0}, {108, 0}, {0, 38}};
    }

    void place()
    {
        QFETCH(QRectF, bounds);
        QFETCH(Sizes, sizes);
        QFETCH(qreal, spacing);
        QFETCH(Points, expected);
        QCOMPARE(flow::place(bounds, sizes, spacing), expected);
    }

    // The QML item runs the same passes over its children's implicit sizes, leaves out the
    // Repeater, and follows a change of a child's size.
    void itemLaysOutChildren()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Lendwise.Window
            FlowLayout {
                width: 300
                spacing: 8
                Repeater {
                    model: 3
                    Rectangle { implicitWidth: 100; implicitHeight: 20 }
                }
            })",
                          QUrl::fromLocalFile(u"flow.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *layout = qobject_cast<QQuickItem *>(object.get());
        QQuickWindow window;
        // This sets the visual parent only. The unique_ptr still owns the item, and the window,
        // declared later, is destroyed before it.
        layout->setParentItem(window.contentItem());
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<QQuickItem *> boxes;
        const QList<QQuickItem *> children = layout->childItems();
        for (QQuickItem *child : children) {
            // The Repeater is itself a child item, but has no implicit width, which tells it from
            // the three rectangles.
            if (child->implicitWidth() > 0)
                boxes.append(child);
        }
        QCOMPARE(boxes.size(), 3);
        // Waits with a retry because the layout need not have run yet when the window is exposed.
        QTRY_COMPARE(layout->implicitHeight(), 48.0);
        QCOMPARE(boxes[2]->position(), QPointF(0, 28));
        QCOMPARE(boxes[1]->position(), QPointF(108, 0));

        boxes[0]->setImplicitWidth(200);
        // With the first box at 200, the second would end at 308 and wraps, and the third follows
        // it at 108. The height is 48 before and after, so only a position can show that the new
        // layout has happened.
        QTRY_COMPARE(boxes[1]->position(), QPointF(0, 28));
        QCOMPARE(boxes[2]->position(), QPointF(108, 28));
        QCOMPARE(layout->implicitHeight(), 48.0);
    }
};

QTEST_MAIN(TestFlowLayout)
#include "test_flow_layout.moc"
