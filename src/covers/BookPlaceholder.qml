import QtQuick
import Lendwise.Covers

// Stands in for a missing or loading cover: the title in white serif over a brick-red
// gradient, filling the frame the caller gives it.
Item {
    id: root

    property string title

    PlaceholderGradient {
        anchors.fill: parent
    }

    Text {
        anchors.fill: parent
        padding: 8
        text: root.title
        color: "white"
        font.family: "Noto Serif CJK SC"
        font.pixelSize: 14
        font.bold: true
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
