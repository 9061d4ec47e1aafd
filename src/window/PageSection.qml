import QtQuick
import QtQuick.Layouts

// One section of the page column: its content limited to a maximum width, centred, with
// padding around it. An invisible section takes no room in the column.
Item {
    id: root

    property real maximumWidth: 880
    property real sidePadding: 28
    property real topPadding: 0
    property real bottomPadding: 0
    default property alias content: body.data
    readonly property real contentWidth: Math.min(root.maximumWidth, root.width - 2 * root.sidePadding)

    implicitHeight: root.topPadding + body.implicitHeight + root.bottomPadding

    ColumnLayout {
        id: body
        x: (root.width - width) / 2
        y: root.topPadding
        width: root.contentWidth
        spacing: 0
    }
}
