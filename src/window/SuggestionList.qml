import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// The live suggestions under the search box, with the keyboard highlight.
Item {
    id: root

    required property var suggestions
    required property int selectedIndex
    signal chosen(string text)

    implicitHeight: rows.implicitHeight

    SoftShadow {
        anchors.fill: parent
        radius: 11
        blur: 14
        offsetY: 6
        strength: 0.09
    }

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: Colors.surface
    }

    Column {
        id: rows
        width: root.width
        topPadding: 1
        bottomPadding: 1

        Repeater {
            model: root.suggestions
            delegate: AbstractButton {
                id: row
                required property string modelData
                required property int index
                readonly property bool highlighted: Format.isHighlighted(index, root.selectedIndex)

                objectName: "suggestion" + index
                width: rows.width
                height: 38
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.description: Format.suggestionHint(index, root.selectedIndex)
                onClicked: root.chosen(modelData)

                background: Rectangle {
                    color: row.highlighted ? Colors.highlight : "transparent"
                    radius: 2
                }

                contentItem: RowLayout {
                    spacing: 10
                    SymbolIcon {
                        Layout.leftMargin: 16
                        symbol: "magnifyingglass"
                        color: Colors.secondaryText
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.rightMargin: 16
                        text: row.modelData
                        font.pixelSize: 15
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Colors.text
                        Accessible.ignored: true
                    }
                }

                Rectangle {
                    visible: Format.hasDividerAfter(root.suggestions, row.index)
                    x: 42
                    width: row.width - 42
                    height: 1
                    anchors.bottom: parent.bottom
                    color: Colors.separator
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: "transparent"
        border.width: 1
        border.color: Colors.outline
    }
}
