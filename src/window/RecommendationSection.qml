pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// The recommended books: a header with "换一批" and one row of five cards.
ColumnLayout {
    id: root

    required property var books
    required property bool loading
    // "离线 · 3 小时前的结果" when the books are a kept answer; empty when current.
    property string keptNote: ""
    signal open(var book)
    signal nextPage()

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 12

        // A longer translation wraps rather than pushing "换一批" out.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                text: qsTr("推荐图书")
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: TextSizes.pixels(22)
                font.weight: Font.DemiBold
                color: Colors.text
            }
            Label {
                text: qsTr("根据近期查询热度与读者评分推荐")
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: TextSizes.pixels(14)
                color: Colors.secondaryText
            }
            Label {
                objectName: "keptRecommendationsNote"
                visible: root.keptNote !== ""
                text: root.keptNote
                font.pixelSize: TextSizes.pixels(12)
                font.weight: Font.DemiBold
                color: Colors.secondaryText
            }
        }

        Item { Layout.fillWidth: true }

        Button {
            id: nextButton
            objectName: "nextRecommendationsButton"
            text: qsTr("换一批")
            flat: true
            contentItem: SymbolLabel {
                symbol: "arrow.clockwise"
                symbolSize: TextSizes.grown(14)
                text: nextButton.text
                font: nextButton.font
                color: nextButton.palette.buttonText
            }
            enabled: !root.loading
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            onClicked: root.nextPage()
        }
    }

    Flickable {
        Layout.fillWidth: true
        Layout.preferredHeight: cards.height + 12
        contentWidth: 880
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true

        Row {
            id: cards
            y: 6
            width: 880
            spacing: 42.5

            Repeater {
                id: cardRepeater
                model: root.books
                delegate: RecommendationCard {
                    required property var modelData
                    required property int index
                    Keys.onRightPressed: cardRepeater.itemAt(index + 1)?.forceActiveFocus(Qt.TabFocusReason)
                    Keys.onLeftPressed: cardRepeater.itemAt(index - 1)?.forceActiveFocus(Qt.TabFocusReason)
                    book: modelData
                    cardIndex: index
                    onOpen: root.open(modelData)
                }
            }
        }
    }
}
