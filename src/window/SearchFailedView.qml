import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// After a search that could not be answered: why, and another try. Nothing here may read as
// "the book does not exist": the catalogue was never asked.
Item {
    id: root
    objectName: "searchFailedView"

    required property string message
    signal retry()

    implicitHeight: Math.max(210, stack.implicitHeight + 48)

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Colors.subtleSurface
    }

    ColumnLayout {
        id: stack
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        spacing: 14

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: TextSizes.grown(36)
            Layout.preferredHeight: TextSizes.grown(36)
            symbol: "wifi.exclamationmark"
            color: Colors.errorText
        }
        Label {
            objectName: "searchFailureMessage"
            Layout.fillWidth: true
            text: root.message
            font.pixelSize: TextSizes.pixels(20)
            font.weight: Font.DemiBold
            color: Colors.errorText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("这次没有问到书目，与馆藏无关。请稍后重新搜索。")
            font.pixelSize: TextSizes.pixels(15)
            color: Colors.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Button {
            id: retryButton
            objectName: "searchFailedRetryButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("重新搜索")
            leftPadding: 12
            rightPadding: 12
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            onClicked: root.retry()
            background: Rectangle {
                implicitHeight: 28
                radius: 6
                color: Colors.accent
                opacity: retryButton.pressed ? 0.85 : 1
            }
            contentItem: Label {
                text: retryButton.text
                color: Colors.onAccent
                font.pixelSize: TextSizes.pixels(13)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
