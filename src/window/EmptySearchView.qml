pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// After a search that found nothing: another try, or one of the recent queries.
Item {
    id: root
    objectName: "emptySearchView"

    required property string title
    required property var offers
    signal retry()
    signal choose(string text)

    implicitHeight: Math.max(210, stack.implicitHeight + 48)

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Colors.subtleSurface
    }

    ColumnLayout {
        id: stack
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        spacing: 14

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: TextSizes.grown(36)
            Layout.preferredHeight: TextSizes.grown(36)
            symbol: "books.vertical"
            color: Colors.secondaryText
        }
        // A long query wraps inside the panel instead of pushing the rest off centre.
        Label {
            objectName: "emptySearchTitle"
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: TextSizes.pixels(20)
            font.weight: Font.DemiBold
            color: Colors.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width - 32
            text: "可以尝试更短的关键词、作者姓名，或从最近查询中重新选择。"
            font.pixelSize: TextSizes.pixels(15)
            color: Colors.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        // One height for all; the offers shrink and elide before the row leaves the panel.
        RowLayout {
            objectName: "emptySearchActions"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width - 32
            spacing: 10

            Button {
                id: retryButton
                objectName: "searchAgainButton"
                Layout.fillHeight: true
                text: "重新搜索"
                leftPadding: 12
                rightPadding: 12
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: text
                onClicked: root.retry()
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: Colors.accent
                    opacity: retryButton.pressed ? 0.85 : 1
                }
                contentItem: Label {
                    text: retryButton.text
                    color: Colors.onAccent
                    font.pixelSize: TextSizes.pixels(13)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Repeater {
                model: root.offers
                delegate: Button {
                    required property string modelData
                    // As wide as the text, not the style's 80 px minimum.
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    leftPadding: 12
                    rightPadding: 12
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    // A long offer gives up its room first; a short one stays whole.
                    Layout.minimumWidth: Math.min(implicitWidth, TextSizes.grown(80))
                    Layout.fillHeight: true
                    text: modelData
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus }
                    Accessible.name: modelData
                    onClicked: root.choose(modelData)
                }
            }
        }
    }
}
