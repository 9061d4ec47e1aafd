import QtQuick
import Lendwise.Icons

// The keyboard focus ring: drawn just outside the item it is placed in while `shown`, which a
// control binds to its visualFocus (focus that came from the keyboard, not from a click).
Rectangle {
    property bool shown: parent ? parent.activeFocus : false
    property real inset: -3

    anchors.fill: parent
    anchors.margins: inset
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Colors.focusRing
    radius: 6
    z: 100
}
