import QtQuick
import Lendwise.Icons
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Detail

// "其他图书馆": the same book at the reader's other favourite and recent libraries, one row each.
// Choosing a row makes that library the chosen one.
ColumnLayout {
    id: root
    objectName: "nearbySection"

    required property var job
    required property var libraries
    signal libraryChosen(var library)

    readonly property alias section: section

    visible: section.state !== NearbySectionModel.Hidden
    spacing: 8

    NearbySectionModel {
        id: section
        job: root.job
        libraries: root.libraries
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        spacing: 8
        Label {
            text: "其他图书馆"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "nearbySummary"
            visible: text !== ""
            text: section.summaryText
            font.pixelSize: 13
            color: Colors.secondaryText
            Accessible.name: text
        }
    }

    Label {
        objectName: "nearbyEmpty"
        visible: section.state === NearbySectionModel.Empty
        text: section.emptyText
        font.pixelSize: 14
        color: Colors.secondaryText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.name: text
    }

    Repeater {
        model: section.rows
        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "nearbyRow_" + modelData.code
            Layout.fillWidth: true
            Layout.minimumHeight: 38
            padding: 8
            leftPadding: 12
            rightPadding: 12
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: modelData.accessibleName
            Accessible.description: "设为当前图书馆"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: root.libraryChosen(modelData.library)

            background: Rectangle {
                radius: 8
                color: row.down || row.hovered ? Colors.alpha(Colors.text, 0.11) : Colors.mutedFill
            }
            FocusRing { shown: row.visualFocus; inset: 0; radius: 8 }
            contentItem: RowLayout {
                spacing: 8
                Label {
                    text: row.modelData.name
                    font.pixelSize: 15
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Accessible.ignored: true
                }
                BusyIndicator {
                    objectName: "nearbySpinner"
                    visible: row.modelData.running
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                    Accessible.ignored: true
                }
                Label {
                    visible: !row.modelData.running
                    text: row.modelData.outcome
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Colors.statusText(row.modelData.outcomeColor)
                    Accessible.ignored: true
                }
            }
        }
    }
}
