pragma ComponentBehavior: Bound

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
                // The design's 38 points, taller when the desktop's text is.
                height: Math.max(38, implicitContentHeight + 16)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.description: Format.suggestionHint(index, root.selectedIndex)
                onClicked: root.chosen(modelData)

                // Rounded like the list where the row meets its top or bottom edge; the corners
                // that meet the next row are cut square by clipping a taller rounded rectangle.
                background: Item {
                    objectName: "suggestionHighlight"
                    visible: row.highlighted
                    clip: true
                    readonly property bool first: row.index === 0
                    readonly property bool last: row.index === root.suggestions.length - 1
                    Rectangle {
                        readonly property real corner: 10
                        radius: parent.first || parent.last ? corner : 0
                        y: parent.first ? 0 : -corner
                        width: parent.width
                        height: parent.height + (parent.first ? 0 : corner) + (parent.last ? 0 : corner)
                        color: Colors.highlight
                    }
                }

                contentItem: RowLayout {
                    spacing: 10
                    SymbolIcon {
                        Layout.leftMargin: 16
                        symbol: "magnifyingglass"
                        color: Colors.secondaryText
                        Layout.preferredWidth: TextSizes.grown(14)
                        Layout.preferredHeight: TextSizes.grown(14)
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.rightMargin: 16
                        text: row.modelData
                        font.pixelSize: TextSizes.pixels(15)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Colors.text
                        Accessible.ignored: true
                    }
                }

                Rectangle {
                    visible: Format.hasDividerAfter(root.suggestions, row.index)
                    // Under the text: past the margin, the icon and the gap.
                    x: 16 + TextSizes.grown(14) + 12
                    width: row.width - x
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
