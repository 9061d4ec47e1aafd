import QtQuick
import QtQuick.Controls
import Lendwise.Window
import Lendwise.Model

// The sections under the search hero: the search's state, the results or the recommendations,
// the shelves and the footer; and the page's scroll bar. ContentView loads this file by its
// address once the first frame is on screen.
Column {
    id: root

    required property AppModel model
    required property PagePresenter page
    // The part of this column the page's scroll view shows, in this column's coordinates.
    property real viewportTop: 0
    property real viewportHeight: 0
    readonly property ScrollBar scrollBar: ScrollBar {
        policy: ScrollBar.AsNeeded
    }

    SearchState {
        width: root.width
        model: root.model
        page: root.page
    }

    ResultList {
        id: results
        width: root.width
        viewportTop: root.viewportTop - results.y
        viewportHeight: root.viewportHeight
        model: root.model
        page: root.page
    }

    // Built while it has books: its controls (a check box's indicator loads every image format
    // plugin) and texts would otherwise sit hidden in memory from start-up on.
    Loader {
        width: root.width
        active: root.page.showsWatchShelf
        sourceComponent: WatchShelf {
            model: root.model // qmllint disable unqualified
            page: root.page // qmllint disable unqualified
        }
    }

    PersonalShelves {
        width: root.width
        model: root.model
        page: root.page
    }

    AppFooter {
        width: root.width
        model: root.model
        page: root.page
    }
}
