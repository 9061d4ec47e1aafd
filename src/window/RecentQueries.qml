pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// The recent search texts, each a button, with "清空" to forget them.
ColumnLayout {
    id: root

    required property var queries
    signal chosen(string text)
    signal cleared()

    spacing: 10

    RowLayout {
        Layout.topMargin: 4
        Layout.fillWidth: true

        SymbolIcon {
            symbol: "clock.arrow.circlepath"
            color: Colors.secondaryText
            Layout.preferredWidth: TextSizes.grown(14)
            Layout.preferredHeight: TextSizes.grown(14)
        }
        Label {
            text: "最近查询"
            font.pixelSize: TextSizes.pixels(14)
            font.weight: Font.Medium
            color: Colors.secondaryText
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "clearRecentButton"
            text: "清空"
            flat: true
            font.pixelSize: TextSizes.pixels(13)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            onClicked: root.cleared()
        }
    }

    FlowLayout {
        id: flow
        objectName: "recentFlow"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        spacing: 8

        Repeater {
            id: queryRepeater
            model: root.queries
            delegate: Button {
                required property string modelData
                required property int index
                Keys.onRightPressed: queryRepeater.itemAt(index + 1)?.forceActiveFocus(Qt.TabFocusReason)
                Keys.onLeftPressed: queryRepeater.itemAt(index - 1)?.forceActiveFocus(Qt.TabFocusReason)
                text: modelData
                // As wide as the text (not the style's 80 px minimum), never wider than the row.
                implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, flow.width)
                font.pixelSize: TextSizes.pixels(12)
                topPadding: 3
                bottomPadding: 3
                leftPadding: 9
                rightPadding: 9
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: modelData
                onClicked: root.chosen(modelData)
            }
        }
    }
}
