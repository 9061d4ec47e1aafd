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
    // A value that must not break inside (an ISBN): one line, in a smaller text where the
    // column is narrower than the value (the narrowest two-column sheet), down to 60 %.
    property bool keepWhole: false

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
        // A one-line value in a smaller text sits on the label's baseline.
        Layout.alignment: root.keepWhole ? Qt.AlignBaseline : Qt.AlignTop
    }
    SelectableText {
        id: valueText
        objectName: root.keepWhole ? "wholeValue" : ""
        // The value's width in the full-size text, which the row asks for.
        readonly property real fullWidth: TextSizes.widestText([root.value],
            Qt.font({family: font.family, weight: font.weight, pixelSize: TextSizes.pixels(16)}))
        text: root.value
        wrapMode: root.keepWhole ? TextEdit.NoWrap : TextEdit.Wrap
        font.pixelSize: !root.keepWhole || width >= fullWidth || fullWidth <= 0 ? TextSizes.pixels(16)
            : Math.max(TextSizes.pixels(16) * 0.6, Math.floor(TextSizes.pixels(16) * width / fullWidth))
        Layout.preferredWidth: root.keepWhole ? fullWidth : -1
        Layout.fillWidth: true
        Layout.alignment: root.keepWhole ? Qt.AlignBaseline : Qt.AlignTop
    }
}
