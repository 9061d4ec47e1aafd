import QtQuick
import Lendwise.Icons

// A symbol beside a text, centred: the content of a button that shows a symbol. Drawn with
// SymbolIcon rather than a control's icon.source, whose image loads every image format plugin
// and, under OpenGL, a window-sized texture atlas for a few small pictures.
Item {
    id: root

    property string symbol
    property alias text: label.text
    property alias font: label.font
    property color color: "black"
    property real symbolSize: 16
    property real spacing: 6

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: label.text.length > 0 ? root.spacing : 0

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: root.symbolSize
            height: root.symbolSize
            symbol: root.symbol
            color: root.color
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            color: root.color
            Accessible.ignored: true
        }
    }
}
