import QtQuick
import QtQuick.Templates as T
import Lendwise.Window
import Lendwise.Model

// The search page: one scrolling column of five sections, and the detail sheet while a book
// is open. The search hero is in the first frame; the sections under it and the scroll bar,
// built from the styled controls, follow once `buildsRest` turns true.
Item {
    id: root

    required property AppModel model
    required property PagePresenter page
    property bool buildsRest: true
    readonly property bool complete: body.status === Loader.Ready

    // True while the search field has keyboard focus.
    readonly property bool searchFocused: hero.fieldFocused

    function focusSearch() {
        hero.focusField();
    }

    // Brings "home-top" (the hero) to the top edge of the scroll view.
    function scrollToTop() {
        scrollAnimation.stop();
        if (root.page.reduceMotion) {
            flick.contentY = hero.y;
        } else {
            scrollAnimation.to = hero.y;
            scrollAnimation.start();
        }
    }

    Flickable {
        id: flick
        objectName: "pageFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        T.ScrollBar.vertical: body.item ? (body.item as PageBody).scrollBar : null

        Column {
            id: column
            width: flick.width
            spacing: 0

            SearchHero {
                id: hero
                objectName: "home-top"
                width: column.width
                model: root.model
                page: root.page
            }

            // Loaded by its address, so that the controls it is made of load with it.
            Loader {
                id: body
                width: column.width
                active: root.buildsRest
                asynchronous: true
                Component.onCompleted: setSource("PageBody.qml", {model: root.model, page: root.page})

                Binding {
                    target: body.item
                    property: "viewportTop"
                    value: flick.contentY - body.y
                    when: body.item !== null
                }
                Binding {
                    target: body.item
                    property: "viewportHeight"
                    value: flick.height
                    when: body.item !== null
                }
            }
        }
    }

    NumberAnimation {
        id: scrollAnimation
        target: flick
        property: "contentY"
        duration: root.page.scrollToTopDuration
        // Ease-out: the cubic Bézier (0, 0, 0.58, 1).
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    // Keyboard focus moving onto a control of the page scrolls it into view.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem;
            if (!item || !root.isOnPage(item))
                return;
            const span = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height);
            scrollAnimation.stop();
            flick.contentY = Format.revealOffset(span.y, span.y + span.height, flick.contentY, flick.height,
                                                 flick.contentHeight);
        }
    }

    function isOnPage(item) {
        for (let p = item; p; p = p.parent) {
            if (p === column)
                return true;
        }
        return false;
    }

    Connections {
        target: root.model
        function onHomeRequestChanged() {
            root.scrollToTop();
        }
    }

    // One sheet per open book: a book with another identity gets a fresh sheet.
    Repeater {
        model: root.page.detailSheetKeys
        // The sheet is made from its address, so that its module and everything it imports load
        // with the first open book instead of at start-up.
        delegate: Item {
            id: host
            objectName: "detailSheetHost"
            Component.onCompleted: {
                const component = Qt.createComponent("qrc:/qt-project.org/imports/Lendwise/Detail/BookDetailSheet.qml");
                const model = root.model;
                const sheet = component.createObject(host, {
                    book: model.check.selected,
                    check: model.check,
                    libraries: model.libraries,
                    shelves: model.shelves,
                    watchList: model.watchList,
                    places: model.places,
                    errorMessage: model.errorMessage,
                    hasErrorMessage: model.hasErrorMessage
                });
                if (!sheet) {
                    console.warn(component.errorString());
                    return;
                }
                sheet.book = Qt.binding(() => model.check.selected);
                sheet.errorMessage = Qt.binding(() => model.errorMessage);
                sheet.hasErrorMessage = Qt.binding(() => model.hasErrorMessage);
                sheet.homeRequested.connect(model.returnHome);
                sheet.open();
            }
        }
    }
}
