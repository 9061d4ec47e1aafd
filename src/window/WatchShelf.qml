pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons
import Lendwise.Model

// "到馆提醒": the watched books with their state lines, above the other shelves.
PageSection {
    id: root

    required property AppModel model
    required property PagePresenter page
    readonly property WatchList watchList: root.model.watchList

    visible: root.page.showsWatchShelf
    bottomPadding: 22

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                symbol: "clock"
                color: Colors.text
                Layout.preferredWidth: TextSizes.grown(17)
                Layout.preferredHeight: TextSizes.grown(17)
            }
            Label {
                text: qsTr("到馆提醒", "the title of the home page's shelf of watched books")
                font.pixelSize: TextSizes.pixels(17)
                font.weight: Font.DemiBold
                color: Colors.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            CheckBox {
                objectName: "keepWatchingBox"
                text: qsTr("关闭窗口后继续提醒")
                checked: root.watchList.keepsWatchingInBackground
                onToggled: root.watchList.keepsWatchingInBackground = checked
                Accessible.name: text
                palette.windowText: Colors.text
            }
            Button {
                id: checkNow
                objectName: "checkNowButton"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                text: qsTr("立即检查")
                contentItem: SymbolLabel {
                    symbol: "arrow.clockwise"
                    text: checkNow.text
                    font: checkNow.font
                    color: checkNow.palette.buttonText
                }
                Accessible.name: text
                onClicked: root.watchList.checkNow()
            }
        }

        Repeater {
            model: root.watchList.rows
            delegate: RowLayout {
                id: row
                required property var modelData
                Layout.fillWidth: true
                spacing: 6

                AbstractButton {
                    id: openButton
                    objectName: "watchRow"
                    Layout.fillWidth: true
                    implicitHeight: Math.max(44, texts.implicitHeight + 14)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus }
                    Accessible.role: Accessible.Button
                    Accessible.name: row.modelData.accessibleName
                    onClicked: root.model.check.openBook(row.modelData.book)

                    background: Rectangle {
                        radius: 9
                        color: openButton.pressed ? Colors.hover : Colors.subtleSurface
                    }
                    contentItem: Item {}

                    ColumnLayout {
                        id: texts
                        x: 12
                        width: openButton.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.pixelSize: TextSizes.pixels(14)
                            font.weight: Font.Medium
                            color: Colors.text
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.stateLine
                            font.pixelSize: TextSizes.pixels(12)
                            color: row.modelData.available ? Colors.accentText : Colors.secondaryText
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                    }
                }
                Button {
                    objectName: "stopWatchingButton"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus }
                    text: qsTr("停止提醒")
                    Accessible.name: row.modelData.stopName
                    onClicked: root.watchList.unwatch(row.modelData.bookId)
                }
            }
        }
    }
}
