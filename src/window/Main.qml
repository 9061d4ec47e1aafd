import QtQuick
import QtQuick.Controls
import Lendwise.Window

// The one window: toolbar on top, the scrolling search page below, the detail sheet over it.
ApplicationWindow {
    id: window

    required property AppModel model
    required property PagePresenter page
    // The desktop's colour scheme and motion wish, followed live; absent in tests that build
    // the window without it.
    property DesktopSettings desktop: null

    width: 1040
    height: 760
    minimumWidth: 760
    minimumHeight: 600
    visible: true
    color: Theme.pageBackground
    font.family: Theme.sansFamily

    header: LibraryToolbar {
        model: window.model
        onFocusSearchRequested: content.focusSearch()
    }

    ContentView {
        id: content
        anchors.fill: parent
        model: window.model
        page: window.page
    }

    // Escape acts as the home button while no sheet is open; the sheet owns it otherwise.
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: !window.page.showsDetailSheet
        onActivated: window.model.returnHome()
    }

    Shortcut {
        sequence: "Ctrl+K"
        onActivated: content.focusSearch()
    }
}
