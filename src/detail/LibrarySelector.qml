import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The button that shows the current library and opens the list to choose another.
Button {
    id: root

    required property var model

    text: root.model ? root.model.currentLibraryName : ""
    Accessible.name: "当前图书馆：" + text
    onClicked: popover.visible ? popover.close() : popover.open()

    Popup {
        id: popover
        y: root.height + 6
        width: 360
        height: 440
        padding: 12

        ListView {
            anchors.fill: parent
            clip: true
            model: root.model ? root.model.libraries : []
            delegate: ItemDelegate {
                required property var modelData
                width: ListView.view.width
                text: modelData.name
                onClicked: {
                    root.model.selectLibrary(modelData)
                    popover.close()
                }
            }
        }
    }
}
