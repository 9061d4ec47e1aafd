pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// One foldable shelf: a header that folds it, and a row of book buttons while unfolded.
ColumnLayout {
    id: root

    required property string title
    required property string icon
    required property var books
    required property bool expanded
    // "已展开" / "已折叠", for the screen reader.
    required property string stateText
    signal toggle()
    signal open(var book)

    spacing: 10

    AbstractButton {
        id: header
        objectName: "shelfHeader"
        Layout.fillWidth: true
        implicitHeight: headerRow.implicitHeight
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { shown: parent.visualFocus }
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.description: root.stateText
        onClicked: root.toggle()

        contentItem: Item {}
        background: Item {}

        RowLayout {
            id: headerRow
            width: header.width
            SymbolIcon {
                symbol: root.icon
                color: Colors.text
                Layout.preferredWidth: TextSizes.grown(17)
                Layout.preferredHeight: TextSizes.grown(17)
            }
            Label {
                text: root.title
                font.pixelSize: TextSizes.pixels(17)
                font.weight: Font.DemiBold
                color: Colors.text
                Accessible.ignored: true
            }
            Item { Layout.fillWidth: true }
            SymbolIcon {
                symbol: "chevron.down"
                color: Colors.secondaryText
                rotation: root.expanded ? 180 : 0
                Layout.preferredWidth: TextSizes.grown(14)
                Layout.preferredHeight: TextSizes.grown(14)
            }
        }
    }

    Flickable {
        Layout.fillWidth: true
        Layout.preferredHeight: shelfRow.height
        visible: root.expanded
        contentWidth: shelfRow.width
        contentHeight: shelfRow.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true

        Row {
            id: shelfRow
            spacing: 10

            Repeater {
                id: bookRepeater
                model: root.books
                delegate: AbstractButton {
                    id: bookButton
                    required property var modelData
                    required property int index
                    Keys.onRightPressed: bookRepeater.itemAt(index + 1)?.forceActiveFocus(Qt.TabFocusReason)
                    Keys.onLeftPressed: bookRepeater.itemAt(index - 1)?.forceActiveFocus(Qt.TabFocusReason)
                    implicitWidth: Math.min(TextSizes.grown(240), bookTitle.implicitWidth) + 24
                    implicitHeight: Math.max(36, bookTitle.implicitHeight + 12)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    onClicked: root.open(modelData)

                    background: Rectangle {
                        radius: 9
                        color: bookButton.pressed ? Colors.hover : Colors.subtleSurface
                    }
                    contentItem: Item {}

                    Label {
                        id: bookTitle
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(TextSizes.grown(240), implicitWidth)
                        text: bookButton.modelData.title
                        font.pixelSize: TextSizes.pixels(14)
                        font.weight: Font.Medium
                        color: Colors.text
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
