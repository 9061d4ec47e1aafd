import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// The filters hide every result; one click clears them.
Item {
    id: root

    signal reset()

    implicitHeight: row.implicitHeight + 36

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Colors.warningTint
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 18

        SymbolIcon {
            symbol: "line.3.horizontal.decrease.circle"
            color: Colors.text
            Layout.preferredWidth: TextSizes.grown(16)
            Layout.preferredHeight: TextSizes.grown(16)
        }
        Label {
            objectName: "filterEmptyLabel"
            text: qsTr("当前筛选条件下没有结果")
            font.pixelSize: TextSizes.pixels(14)
            color: Colors.text
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "resetFiltersButton"
            text: qsTr("清除筛选")
            flat: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            onClicked: root.reset()
        }
    }
}
