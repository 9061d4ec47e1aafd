import QtQuick
import Lendwise.Icons
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Detail

// One copy: status pill, call number in a fixed monospaced column, location and due date.
// Screen readers get the whole row as one element.
RowLayout {
    id: root

    required property var row

    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: root.row.accessibleName

    Label {
        text: root.row.statusText
        font.pixelSize: TextSizes.pixels(15)
        font.weight: Font.DemiBold
        color: root.row.available ? Colors.onAccent : Colors.secondaryText
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        Layout.alignment: Qt.AlignTop
        Accessible.ignored: true
        background: Rectangle {
            radius: height / 2
            color: root.row.available ? Colors.statusGreen : Colors.mutedFill
        }
    }
    Label {
        objectName: "callNumber"
        text: root.row.callno
        font.family: "monospace"
        font.pixelSize: TextSizes.pixels(15)
        elide: Text.ElideRight
        maximumLineCount: 1
        topPadding: 3
        Layout.preferredWidth: TextSizes.grown(145)
        Layout.minimumWidth: Layout.preferredWidth
        Layout.maximumWidth: Layout.preferredWidth
        Layout.alignment: Qt.AlignTop
        Accessible.ignored: true
        ToolTip.text: root.row.callno
        ToolTip.visible: callHover.hovered
        ToolTip.delay: 600
        HoverHandler { id: callHover }
    }
    SelectableText {
        text: root.row.location
        font.pixelSize: TextSizes.pixels(15)
        color: Colors.secondaryText
        topPadding: 3
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Accessible.ignored: true
    }
    Label {
        visible: root.row.due !== ""
        text: root.row.due
        font.pixelSize: TextSizes.pixels(14)
        color: Colors.secondaryText
        topPadding: 3
        Layout.alignment: Qt.AlignTop
        Accessible.ignored: true
    }
}
