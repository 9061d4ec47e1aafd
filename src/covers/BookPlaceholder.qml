import QtQuick
import Lendwise.Covers
import QtQuick.Controls

// Stands in for a missing or loading cover: the title in white serif over a brick-red
// gradient, filling the frame the caller gives it.
Item {
    id: root

    property string title

    PlaceholderGradient {
        anchors.fill: parent
    }

    Label {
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
    }
}
