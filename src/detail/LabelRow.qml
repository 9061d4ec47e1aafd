import QtQuick
import Lendwise.Icons
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Detail

// One "label：value" line of the overview; the value arrives ready to show ("—" when empty).
RowLayout {
    id: root

    required property string label
    required property string value

    spacing: 8

    Label {
        text: root.label + "："
        font.pixelSize: TextSizes.pixels(16)
        font.weight: Font.Medium
        color: Colors.secondaryText
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: TextSizes.pixels(80)
        Layout.minimumWidth: TextSizes.pixels(80)
        Layout.maximumWidth: TextSizes.pixels(80)
        Layout.alignment: Qt.AlignTop
    }
    SelectableText {
        text: root.value
        font.pixelSize: TextSizes.pixels(16)
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
    }
}
