#include "window_fixture.h"

#include <QAccessible>
#include <QFile>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The window's first frame is drawn from Qt Quick items and the controls' templates: loading
// the controls' style is much of a Qt Quick window's start-up, so it and whatever is made of
// styled controls come once that frame is on screen, and the page is whole then.
class TestFirstFrame : public QObject
{
    Q_OBJECT

private:
    // Whether any plugin of the QtQuick.Controls modules (the styles among them) is loaded.
    static bool controlsLoaded()
    {
        QFile maps(u"/proc/self/maps"_s);
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("qml/QtQuick/Controls/");
    }

    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *element = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return element ? element->text(QAccessible::Name) : QString();
    }

private Q_SLOTS:
    void styleLoadsAfterTheFirstFrame()
    {
        WindowFixture f;
        WindowFixture::Options options;
        bool controlsAtLoad = true;
        bool completeAtLoad = true;
        QStringList shownAtLoad;
        QStringList missingAtLoad;
        options.loaded = [&](QQuickWindow *window) {
            controlsAtLoad = controlsLoaded();
            completeAtLoad = window->property("complete").toBool();
            for (const QString &name : {u"homeButton"_s, u"focusSearchButton"_s, u"searchField"_s, u"searchButton"_s}) {
                if (QQuickItem *item = f.item(name))
                    shownAtLoad.append(accessibleName(item));
            }
            for (const QString &name : {u"toolbarLibrarySelector"_s, u"resultSection"_s}) {
                if (!f.item(name))
                    missingAtLoad.append(name);
            }
        };
        QVERIFY(f.start(options));

        // The toolbar and the search box, usable and named for screen readers, without the style.
        QVERIFY(!controlsAtLoad);
        QCOMPARE(shownAtLoad, QStringList({u"返回首页"_s, u"聚焦搜索"_s, u"图书搜索框"_s, u"搜索"_s}));
        QVERIFY(f.searchField()->inherits("QQuickTextField"));
        // The library selector and the sections under the box follow the frame.
        QVERIFY(!completeAtLoad);
        QCOMPARE(missingAtLoad, QStringList({u"toolbarLibrarySelector"_s, u"resultSection"_s}));

        QVERIFY(controlsLoaded());
        QVERIFY(f.item(u"toolbarLibrarySelector"_s));
        QVERIFY(f.item(u"resultSection"_s));
        QTRY_VERIFY(f.showsText(u"推荐图书"_s));
        // The page's scroll bar, a styled control, is attached to the page once it exists.
        const QList<QQuickItem *> onPage = f.item(u"pageFlickable"_s)->childItems();
        QVERIFY(std::any_of(onPage.cbegin(), onPage.cend(),
                            [](const QQuickItem *item) { return item->inherits("QQuickScrollBar"); }));
        f.key(Qt::Key_K, Qt::ControlModifier);
        f.type(u"hz"_s);
        QTRY_VERIFY(f.showsText(u"haizi 诗集"_s));
    }
};

QTEST_MAIN(TestFirstFrame)
#include "test_first_frame.moc"
