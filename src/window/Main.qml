pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Lendwise.Window
import Lendwise.Model
import Lendwise.Icons

// The one window: toolbar on top, the scrolling search page below, the detail sheet over it.
// The first frame is drawn from Qt Quick items and the controls' templates alone: loading the
// controls' style is most of a Qt Quick window's start-up, so whatever needs it (the library
// selector, the sections under the search box) is built once that frame is on screen.
T.ApplicationWindow {
    id: window

    required property AppModel model
    required property PagePresenter page
    // The desktop's colour scheme and motion wish, followed live; absent in tests that build
    // the window without it.
    property DesktopSettings desktop
    // True once everything built after the first frame is there.
    readonly property bool complete: toolbar.complete && content.complete

    title: "Lendwise"
    width: 1040
    height: 760
    minimumWidth: 760
    minimumHeight: 600
    visible: true
    color: Colors.window
    font.family: Theme.sansFamily
    // The controls' own colours, from the same palette as everything drawn by hand.
    palette.window: Colors.window
    palette.windowText: Colors.text
    palette.base: Colors.surface
    palette.alternateBase: Colors.toolbar
    palette.text: Colors.text
    palette.button: Colors.surface
    palette.buttonText: Colors.text
    palette.brightText: Colors.onAccent
    palette.placeholderText: Colors.secondaryText
    palette.highlight: Colors.accent
    palette.highlightedText: Colors.onAccent
    palette.toolTipBase: Colors.surface
    palette.toolTipText: Colors.text
    palette.light: Colors.surface
    palette.midlight: Colors.toolbar
    palette.mid: Colors.tertiaryText
    palette.dark: Colors.secondaryText
    palette.shadow: Colors.shadow
    palette.link: Colors.accentText

    FirstFrame {
        id: firstFrame
        window: window
    }

    header: LibraryToolbar {
        id: toolbar
        model: window.model
        buildsRest: firstFrame.shown
        onFocusSearchRequested: content.focusSearch()
    }

    ContentView {
        id: content
        anchors.fill: parent
        model: window.model
        page: window.page
        buildsRest: firstFrame.shown
    }

    // Escape acts as the home button while no sheet is open; the sheet owns it otherwise.
    Shortcut {
        sequences: [StandardKey.Cancel] // qmllint disable unqualified
        enabled: !window.page.showsDetailSheet
        onActivated: window.model.returnHome()
    }

    Shortcut {
        sequences: ["Ctrl+K", "Ctrl+F"]
        enabled: !window.page.showsDetailSheet
        onActivated: content.focusSearch()
    }

    // The sheet and the library popover answer Ctrl+W themselves while they are open.
    Shortcut {
        sequence: "Ctrl+W"
        enabled: !window.page.showsDetailSheet && !toolbar.popoverShowing
        onActivated: window.close()
    }

    Shortcut {
        sequence: "Ctrl+Q"
        enabled: !window.page.showsDetailSheet
        onActivated: Qt.quit()
    }
}
