pragma ComponentBehavior: Bound

import QtQuick
import Lendwise.Icons

// A blurred drop shadow made of stacked translucent rounded rectangles, so that it also draws
// on the software scene graph (which has no shader effects). Place it behind the shape.
Item {
    id: root

    property real radius: 0        // corner radius of the shape
    property real blur: 8          // shadow radius
    property real offsetY: 0
    property real strength: 0.1    // opacity of black at the shape's edge

    // Layers of the blur: each one is another rectangle for the software renderer to fill.
    property int steps: 4

    Repeater {
        model: root.steps
        Rectangle {
            required property int index
            readonly property real spread: root.blur * (index + 1) / root.steps
            x: -spread / 2
            y: root.offsetY - spread / 2
            width: root.width + spread
            height: root.height + spread
            radius: root.radius + spread / 2
            color: Colors.mix.shadowAt(root.strength / root.steps)
        }
    }
}
