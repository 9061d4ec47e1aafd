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
    // The server page and the About dialog; absent in tests that build the window without it.
    property ServerPreferences preferences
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
        page: window.page
        buildsRest: firstFrame.shown
        onFocusSearchRequested: content.focusSearch()
    }

    ContentView {
        id: content
        anchors.fill: parent
        model: window.model
        page: window.page
        buildsRest: firstFrame.shown
        // The reader starts by typing a title.
        Component.onCompleted: focusSearch()
    }

    // Built when first asked for, from their files: naming their types here would load the
    // controls' style with the window, before the first frame.
    Loader {
        id: preferencesDialog
        function show() {
            if (!item)
                setSource(Qt.resolvedUrl("PreferencesDialog.qml"), {"preferences": window.preferences})
            item.open() // qmllint disable type
        }
        onLoaded: item.aboutRequested.connect(aboutDialog.show) // qmllint disable type
    }
    Loader {
        id: aboutDialog
        function show() {
            if (!item)
                setSource(Qt.resolvedUrl("AboutDialog.qml"), {"preferences": window.preferences})
            item.open() // qmllint disable type
        }
    }
    // For the footer's link; Ctrl+, does the same.
    function showPreferences() {
        if (window.preferences)
            preferencesDialog.show()
    }
    readonly property bool dialogShowing: (preferencesDialog.item !== null && preferencesDialog.item.visible) // qmllint disable type
                                          || (aboutDialog.item !== null && aboutDialog.item.visible)
    // A first run whose server does not answer offers the server page at once.
    Connections {
        target: window.preferences
        function onFirstRunUnreachable() { preferencesDialog.show() }
    }
    Shortcut {
        sequences: ["Ctrl+,", StandardKey.Preferences] // qmllint disable unqualified
        enabled: window.preferences !== null && !window.dialogShowing
        onActivated: preferencesDialog.show()
    }

    // Escape acts as the home button while no sheet is open; the sheet owns it otherwise.
    Shortcut {
        sequences: [StandardKey.Cancel] // qmllint disable unqualified
        enabled: !window.page.showsDetailSheet && !window.dialogShowing
        // What had the keyboard may be gone with the query: the search field takes it.
        onActivated: {
            window.model.returnHome();
            content.focusSearch();
        }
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
