pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// The loading placeholder of a running search; its shapes pulse unless motion is reduced.
ColumnLayout {
    id: root

    required property bool reduceMotion
    required property int pulseDuration
    signal cancel()

    // Opacity of the placeholder shapes: 0.045 resting, 0.10 when glowing.
    property real shade: 0.045

    spacing: 12

    SequentialAnimation on shade { // qmllint disable property
        running: !root.reduceMotion
        loops: Animation.Infinite
        NumberAnimation {
            to: 0.10
            duration: root.pulseDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            to: 0.045
            duration: root.pulseDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    RowLayout {
        Layout.fillWidth: true
        SymbolIcon {
            symbol: "sparkle.magnifyingglass"
            color: Colors.text
            Layout.preferredWidth: TextSizes.grown(15)
            Layout.preferredHeight: TextSizes.grown(15)
        }
        Label {
            text: "正在匹配书目并读取本地缓存…"
            font.pixelSize: TextSizes.pixels(14)
            font.weight: Font.Medium
            color: Colors.text
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelSearchButton"
            text: "取消"
            flat: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            onClicked: root.cancel()
        }
    }

    Repeater {
        model: 2
        delegate: RowLayout {
            Layout.fillWidth: true
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 72
                Layout.preferredHeight: 100
                radius: 6
                color: Colors.mix.alpha(Colors.text, root.shade)
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 230
                    Layout.preferredHeight: 18
                    radius: 4
                    color: Colors.mix.alpha(Colors.text, root.shade)
                }
                Rectangle {
                    Layout.preferredWidth: 330
                    Layout.preferredHeight: 13
                    radius: 4
                    color: Colors.mix.alpha(Colors.text, root.shade)
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 13
                    radius: 4
                    color: Colors.mix.alpha(Colors.text, root.shade)
                }
            }
        }
    }
}
