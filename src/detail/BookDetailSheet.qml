import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Lendwise.Icons
import Lendwise.Covers
import Lendwise.Detail
import Lendwise.Model

// The modal sheet over the window that shows one book and its holdings at the chosen library.
// Dismissing it clears the check's open book; the check clearing it closes the sheet.
Popup {
    id: root
    objectName: "bookDetailSheet"

    required property var book
    required property HoldingsCheck check
    required property LibraryChoice libraries
    required property Shelves shelves
    // "到馆提醒": why a watch was refused, if it was.
    required property WatchList watchList
    required property Places places
    // The window's error line.
    required property string errorMessage
    required property bool hasErrorMessage

    // The "返回首页" button, after the sheet has closed.
    signal homeRequested()

    // Starts green for every new sheet and never falls back to green while the sheet lives.
    property color coverAccent: Colors.accentText
    readonly property alias shownBook: sheetModel.shownBook
    readonly property alias content: detail

    // Closes the sheet and tells the check, in that order.
    function dismiss() {
        root.close()
        if (root.check.selected !== undefined)
            root.check.closeSelected()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.max(760, Math.min(1040, parent.width - 48))
    height: Math.max(600, Math.min(700, parent.height - 48))
    closePolicy: Popup.CloseOnEscape
    // The window under a sheet is out of reach; the dim says so.
    Overlay.modal: Rectangle {
        color: Colors.dim
    }
    onClosed: if (root.check.selected !== undefined) root.check.closeSelected()

    Behavior on coverAccent {
        ColorAnimation {
            duration: DetailEnvironment.accentFade
            easing.type: Easing.InOutQuad
        }
    }

    DetailSheetModel {
        id: sheetModel
        book: root.book
        selected: root.check.selected
        favoriteBooks: root.shelves.favoriteBooks
    }

    CoverAccent {
        id: accent
        book: sheetModel.shownBook
        onColorChanged: if (accent.hasColor) root.coverAccent = accent.color
        onHasColorChanged: if (accent.hasColor) root.coverAccent = accent.color
    }

    Connections {
        target: root.check
        function onSelectedChanged() {
            if (root.check.selected === undefined)
                root.close()
        }
    }

    background: Rectangle {
        color: Colors.sheet
        radius: 10
        clip: true

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                startX: 0; startY: 0
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: root.width; y2: root.height
                    GradientStop { position: 0.0; color: Colors.mix.sheetGradient(root.coverAccent, 0) }
                    GradientStop { position: 0.5; color: Colors.mix.sheetGradient(root.coverAccent, 0.5) }
                    GradientStop { position: 1.0; color: Colors.sheet }
                }
                PathLine { x: root.width; y: 0 }
                PathLine { x: root.width; y: root.height }
                PathLine { x: 0; y: root.height }
                PathLine { x: 0; y: 0 }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: Colors.mix.sheetVeil()
        }
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        // The palette lives on the content, not the Popup: Qt 6.4 does not pass a change of a
        // Popup's palette on to its children, so a scheme switched live would not reach them.
        palette.window: Colors.sheet
        palette.windowText: Colors.text
        palette.text: Colors.text
        palette.base: Colors.surface
        palette.button: Colors.surface
        palette.buttonText: Colors.text
        palette.placeholderText: Colors.secondaryText
        palette.highlight: Colors.accent
        palette.highlightedText: Colors.onAccent
        palette.toolTipBase: Colors.surface
        palette.toolTipText: Colors.text
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("图书详情")

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 28
            color: Colors.mix.headerTint(root.coverAccent)

            // The actions go onto a line of their own when one line cannot hold the header.
            GridLayout {
                id: header
                readonly property bool oneLine: TextSizes.fitOnOneLine(
                    width, [leading.implicitWidth, actions.implicitWidth], columnSpacing)
                anchors.fill: parent
                anchors.leftMargin: 22
                anchors.rightMargin: 22
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                columns: oneLine ? 2 : 1
                columnSpacing: 8
                rowSpacing: 10

                RowLayout {
                    id: leading
                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        text: qsTr("图书详情")
                        font.pixelSize: TextSizes.pixels(18)
                        font.weight: Font.DemiBold
                    }
                    Button {
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        objectName: "favoriteButton"
                        text: sheetModel.favoriteText
                        icon.source: Icons.source(sheetModel.favoriteSymbol)
                        // The pictures are black; the style does not tint them.
                        icon.color: palette.buttonText
                        icon.width: TextSizes.grown(16)
                        icon.height: TextSizes.grown(16)
                        display: AbstractButton.TextBesideIcon
                        Accessible.name: text
                        Accessible.description: sheetModel.favoriteTooltip
                        ToolTip.text: sheetModel.favoriteTooltip
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        onClicked: root.shelves.toggleFavorite(sheetModel.shownBook)
                    }
                    // Shows the model's state and asks it to change: a toggle the model refuses
                    // flips back.
                    Switch {
                        id: watchSwitch
                        objectName: "watchSwitch"
                        text: qsTr("到馆提醒", "the switch that watches this book")
                        checked: root.check.selectedWatched
                        Keys.onReturnPressed: { toggle(); toggled() }
                        Keys.onEnterPressed: { toggle(); toggled() }
                        FocusRing { shown: parent.visualFocus }
                        Accessible.name: text
                        Accessible.description: root.watchList.limitMessage
                        ToolTip.text: qsTr("有书可借时通知你")
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        palette.windowText: Colors.text
                        onToggled: {
                            root.check.toggleWatch(sheetModel.shownBook)
                            watchSwitch.checked = Qt.binding(() => root.check.selectedWatched)
                        }
                    }
                    Label {
                        objectName: "watchLimitLabel"
                        visible: text.length > 0
                        text: root.watchList.limitMessage
                        color: Colors.secondaryText
                        font.pixelSize: TextSizes.pixels(12)
                        wrapMode: Text.WordWrap
                        Layout.maximumWidth: 260
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Item { Layout.fillWidth: true }
                }

                RowLayout {
                    id: actions
                    // Only as wide as the buttons: the spare room goes to the title's side.
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    Layout.maximumWidth: header.width
                    spacing: 8

                    // The library's name elides before the buttons beside it shrink.
                    LibrarySelector {
                        id: sheetSelector
                        objectName: "sheetLibrarySelector"
                        Layout.fillWidth: true
                        libraries: root.libraries
                        places: root.places
                    }
                    Button {
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        id: requery
                        objectName: "requeryButton"
                        text: qsTr("重新查询")
                        icon.source: Icons.source("arrow.clockwise")
                        // The pictures are black; the style does not tint them.
                        icon.color: palette.buttonText
                        icon.width: TextSizes.grown(16)
                        icon.height: TextSizes.grown(16)
                        display: AbstractButton.TextBesideIcon
                        enabled: !root.check.polling
                        Accessible.name: text
                        Accessible.description: qsTr("重新查询当前图书馆馆藏（Ctrl+R）")
                        ToolTip.text: qsTr("重新查询当前图书馆馆藏（Ctrl+R）")
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        onClicked: root.check.startQuery()
                    }
                    Button {
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        objectName: "homeButton"
                        text: qsTr("返回首页")
                        icon.source: Icons.source("house")
                        // The pictures are black; the style does not tint them.
                        icon.color: palette.buttonText
                        icon.width: TextSizes.grown(16)
                        icon.height: TextSizes.grown(16)
                        display: AbstractButton.TextBesideIcon
                        Accessible.name: text
                        onClicked: {
                            root.dismiss()
                            root.homeRequested()
                        }
                    }
                    Button {
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        objectName: "closeButton"
                        text: qsTr("关闭")
                        Accessible.name: text
                        onClicked: root.dismiss()
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Colors.separator
        }

        DetailView {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            book: sheetModel.shownBook
            check: root.check
            libraries: root.libraries
            places: root.places
            errorMessage: root.errorMessage
            hasErrorMessage: root.hasErrorMessage
        }
    }

    // The library popover, while open, takes Ctrl+W itself.
    Shortcut {
        sequence: "Ctrl+W"
        enabled: root.opened && !sheetSelector.showing
        onActivated: root.dismiss()
    }

    Shortcut {
        sequence: "Ctrl+Q"
        enabled: root.opened
        onActivated: Qt.quit()
    }

    Shortcut {
        sequence: "Ctrl+R"
        enabled: root.opened && requery.enabled
        onActivated: root.check.startQuery()
    }
}
