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
        onActivated: index => root.chosen(combo.textAt(index))
    }
}
