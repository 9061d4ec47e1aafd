import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons
import Lendwise.Covers

// One edition in the result list; a click anywhere opens it.
AbstractButton {
    id: root

    required property var book
    required property string libraryName
    signal open()

    objectName: "resultRow"
    implicitHeight: content.implicitHeight + 40
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { shown: parent.visualFocus }
    Accessible.role: Accessible.Button
    Accessible.name: Format.resultRowAccessibleName(root.book)
    Accessible.description: Format.resultRowHint(root.libraryName)
    onClicked: root.open()

    background: Rectangle {
        color: root.hovered ? Colors.hover : "transparent"
        Rectangle {
            width: parent.width
            height: 1
            color: Colors.separator
        }
    }

    contentItem: Item {
        RowLayout {
            id: content
            y: 20
            width: parent.width
            spacing: 18

            Item {
                Layout.preferredWidth: 80
                Layout.preferredHeight: 112
                Layout.alignment: Qt.AlignVCenter

                SoftShadow {
                    id: coverShadow
                    anchors.fill: parent
                    radius: 4
                    blur: 6
                    offsetY: 4
                    strength: 0.15
                }
                // Through the cover repository and its rules, decoded at the size shown.
                CachedRecommendationCover {
                    objectName: "resultCover"
                    anchors.fill: parent
                    clip: true
                    book: root.book
                    Accessible.ignored: true
                }
                CornerMask {
                    anchors.fill: parent
                    radius: 4
                    color: Colors.window
                    shadow: coverShadow
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 7

                Label {
                    Layout.fillWidth: true
                    text: root.book.title
                    font.pixelSize: TextSizes.pixels(21)
                    font.weight: Font.DemiBold
                    color: Colors.titleText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Label {
                    Layout.fillWidth: true
                    objectName: "resultByline"
                    text: Format.byline(root.book)
                    font.pixelSize: TextSizes.pixels(15)
                    color: Colors.secondaryText
                    // The date (or "—") at the end stays when the line is too long.
                    elide: Text.ElideMiddle
                    Accessible.ignored: true
                }
                Label {
                    Layout.fillWidth: true
                    text: Format.isbnLine(root.book)
                    font.pixelSize: TextSizes.pixels(14)
                    color: Colors.secondaryText
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Label {
                    id: intro
                    Layout.fillWidth: true
                    text: Format.introLine(root.book)
                    visible: text.length > 0
                    font.pixelSize: TextSizes.pixels(15)
                    color: Colors.text
                    opacity: 0.78
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }

            Item { Layout.minimumWidth: 12 }

            Button {
                id: wideButton
                objectName: "wideActionButton"
                visible: Format.usesWideActionButton(content.width)
                Layout.minimumWidth: TextSizes.grown(116)
                Layout.minimumHeight: 40
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: Format.actionButtonName(root.libraryName)
                onClicked: root.open()
                background: Rectangle {
                    radius: 7
                    color: Colors.accent
                    opacity: wideButton.pressed ? 0.85 : 1
                }
                contentItem: ColumnLayout {
                    spacing: 3
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 4
                        SymbolIcon {
                            symbol: "building.columns"
                            color: Colors.onAccent
                            Layout.preferredWidth: TextSizes.grown(14)
                            Layout.preferredHeight: TextSizes.grown(14)
                        }
                        Label {
                            text: "查询馆藏"
                            color: Colors.onAccent
                            font.pixelSize: TextSizes.pixels(13)
                            font.weight: Font.Medium
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: TextSizes.grown(150)
                        text: root.libraryName
                        color: Colors.onAccent
                        font.pixelSize: TextSizes.pixels(11)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }

            Button {
                id: narrowButton
                objectName: "narrowActionButton"
                visible: !wideButton.visible
                Layout.preferredWidth: TextSizes.grown(34)
                Layout.preferredHeight: TextSizes.grown(34)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: Format.actionButtonName(root.libraryName)
                onClicked: root.open()
                background: Rectangle {
                    radius: 7
                    color: Colors.accent
                    opacity: narrowButton.pressed ? 0.85 : 1
                }
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: TextSizes.grown(16)
                        height: TextSizes.grown(16)
                        symbol: "building.columns"
                        color: Colors.onAccent
                    }
                }
            }
        }
    }
}
