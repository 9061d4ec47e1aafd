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
    // Every label of the group, as shown: the label column is as wide as the widest of them
    // in the font shown, so that the values line up and no label is cut.
    required property var labelColumn

    spacing: 8

    Label {
        id: labelText
        text: qsTr("%1：").arg(root.label)
        font.pixelSize: TextSizes.pixels(16)
        font.weight: Font.Medium
        color: Colors.secondaryText
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: TextSizes.widestText(root.labelColumn, labelText.font)
        Layout.minimumWidth: Layout.preferredWidth
        Layout.maximumWidth: Layout.preferredWidth
        Layout.alignment: Qt.AlignTop
    }
    SelectableText {
        text: root.value
        font.pixelSize: TextSizes.pixels(16)
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
    }
}
