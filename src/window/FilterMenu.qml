import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// A titled menu picker over a list of texts, as wide as its longest option; where the row
// cannot give that much, the chosen option elides.
RowLayout {
    id: root

    required property string title
    required property var options
    required property int currentOption
    signal chosen(string option)

    spacing: 6

    Label {
        text: root.title
        font.pixelSize: TextSizes.pixels(13)
        color: Colors.text
    }

    ComboBox {
        id: combo
        Layout.fillWidth: true
        // The style's indicator and paddings around the longest option.
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                TextSizes.widestText(root.options, combo.font) + contentItem.leftPadding // qmllint disable type
                                + contentItem.rightPadding + leftPadding + rightPadding) // qmllint disable type
        model: root.options
        currentIndex: root.currentOption
        font.pixelSize: TextSizes.pixels(13)
        Accessible.name: root.title
        // The chosen option as plain text: the style's read-only text field would be a text
        // field without a name for a screen reader.
        contentItem: Label {
            leftPadding: 6
            rightPadding: combo.indicator ? combo.indicator.width : 0
            text: combo.displayText
            font: combo.font
            color: Colors.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        // The options draw their colours from Colors: Qt 6.4 does not pass a live change of
        // the scheme on to a popup's rows through the palette, so an open menu switched to
        // the dark scheme kept dark text on its dark face.
        delegate: ItemDelegate {
            id: option
            required property int index
            required property string modelData
            width: ListView.view ? ListView.view.width : implicitWidth
            text: modelData
            font: combo.font // qmllint disable unqualified
            highlighted: combo.highlightedIndex === index // qmllint disable unqualified
            Accessible.name: modelData
            contentItem: Label {
                text: option.text
                font: option.font
                color: option.highlighted ? Colors.onAccent : Colors.text
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: option.highlighted ? Colors.accent : "transparent"
            }
        }
        onActivated: index => root.chosen(combo.textAt(index))
    }
}
