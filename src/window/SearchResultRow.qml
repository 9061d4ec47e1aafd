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

    contentItem: Item { // qmllint disable deferred-property-id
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
                    // A page of rows paints these on every frame: two layers read as soft at
                    // this small blur.
                    steps: 2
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

                Text {
                    font.family: Theme.sansFamily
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
                Text {
                    font.family: Theme.sansFamily
                    Layout.fillWidth: true
                    objectName: "resultByline"
                    text: Format.byline(root.book)
                    font.pixelSize: TextSizes.pixels(15)
                    color: Colors.secondaryText
                    // The date (or "—") at the end stays when the line is too long.
                    elide: Text.ElideMiddle
                    Accessible.ignored: true
                }
                Text {
                    font.family: Theme.sansFamily
                    Layout.fillWidth: true
                    text: Format.isbnLine(root.book)
                    font.pixelSize: TextSizes.pixels(14)
                    color: Colors.secondaryText
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    id: intro
                    font.family: Theme.sansFamily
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

            // Only the button the row's width calls for is built.
            Loader {
                id: action
                readonly property bool wide: Format.usesWideActionButton(content.width)
                Layout.minimumWidth: wide ? TextSizes.grown(116) : -1
                Layout.minimumHeight: wide ? 40 : -1
                Layout.preferredWidth: wide ? -1 : TextSizes.grown(34)
                Layout.preferredHeight: wide ? -1 : TextSizes.grown(34)
                sourceComponent: wide ? wideButton : narrowButton
            }
        }
    }

    Component {
        id: wideButton
        Button {
            id: button
            objectName: "wideActionButton"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: Format.actionButtonName(root.libraryName) // qmllint disable unqualified
            onClicked: root.open() // qmllint disable unqualified
            background: Rectangle {
                radius: 7
                color: Colors.accent
                opacity: button.pressed ? 0.85 : 1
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
                    Text {
                        text: "查询馆藏"
                        color: Colors.onAccent
                        font.family: Theme.sansFamily
                        font.pixelSize: TextSizes.pixels(13)
                        font.weight: Font.Medium
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: TextSizes.grown(150)
                    text: root.libraryName // qmllint disable unqualified
                    color: Colors.onAccent
                    font.family: Theme.sansFamily
                    font.pixelSize: TextSizes.pixels(11)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Component {
        id: narrowButton
        Button {
            id: button
            objectName: "narrowActionButton"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: Format.actionButtonName(root.libraryName) // qmllint disable unqualified
            onClicked: root.open() // qmllint disable unqualified
            background: Rectangle {
                radius: 7
                color: Colors.accent
                opacity: button.pressed ? 0.85 : 1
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
