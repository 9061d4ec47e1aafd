import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The modal sheet over the window that shows one book and its holdings.
Popup {
    id: root

    required property var book
    required property var model

    readonly property var shownBook: root.model && root.model.selected ? root.model.selected : root.book

    parent: Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: Math.max(760, Math.min(1040, parent ? parent.width : 1040))
    height: Math.max(600, Math.min(700, parent ? parent.height : 700))
    closePolicy: Popup.CloseOnEscape
    onClosed: if (root.model && root.model.selected) root.model.closeSelected()

    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Layout.fillWidth: true
            Label { text: "图书详情"; font.pixelSize: 18; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            LibrarySelector { model: root.model }
            Button { text: "关闭"; onClicked: root.close() }
        }
        Label {
            Layout.fillWidth: true
            text: root.shownBook ? root.shownBook.title : ""
            wrapMode: Text.Wrap
        }
        Item { Layout.fillHeight: true }
    }
}
