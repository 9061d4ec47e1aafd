import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons
import Lendwise.Covers

// One recommended book: cover, title and rating; a click opens it.
AbstractButton {
    id: root

    required property var book
    required property int cardIndex
    signal open()

    width: 142
    implicitHeight: column.implicitHeight
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { shown: parent.visualFocus }
    hoverEnabled: true
    ToolTip.text: Format.cardHelp(root.book)
    ToolTip.visible: hovered
    ToolTip.delay: 600
    Accessible.role: Accessible.Button
    Accessible.name: Format.cardAccessibleLabel(root.book)
    Accessible.description: qsTr("打开图书详情并自动查询馆藏")
    onClicked: root.open()

    background: null
    contentItem: Item {}

    ColumnLayout {
        id: column
        width: 142
        spacing: 8

        Item {
            Layout.preferredWidth: 142
            Layout.preferredHeight: 196

            SoftShadow {
                id: coverShadow
                anchors.fill: parent
                radius: 7
                blur: 7
                offsetY: 4
                strength: 0.16
            }
            CachedRecommendationCover {
                anchors.fill: parent
                book: root.book
                clip: true
            }
            CornerMask {
                anchors.fill: parent
                radius: 7
                color: Colors.window
                shadow: coverShadow
            }
        }

        Label {
            Layout.preferredWidth: 142
            text: root.book.title
            font.pixelSize: TextSizes.pixels(17)
            font.weight: Font.DemiBold
            color: Colors.text
            maximumLineCount: 1
            elide: Text.ElideRight
            verticalAlignment: Text.AlignTop
            Accessible.ignored: true
        }

        Item {
            Layout.preferredWidth: 142
            Layout.preferredHeight: Math.max(20, ratingRow.implicitHeight)

            RowLayout {
                id: ratingRow
                anchors.verticalCenter: parent.verticalCenter
                visible: Format.showsRating(root.book)
                spacing: 4
                SymbolIcon {
                    symbol: "star.fill"
                    color: Colors.ratingText
                    Layout.preferredWidth: TextSizes.grown(13)
                    Layout.preferredHeight: TextSizes.grown(13)
                }
                Label {
                    text: Format.ratingText(root.book)
                    font.pixelSize: TextSizes.pixels(14)
                    font.weight: Font.Medium
                    color: Colors.text
                    Accessible.ignored: true
                }
            }
        }
    }
}
