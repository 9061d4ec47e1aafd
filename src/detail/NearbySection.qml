import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Icons
import Lendwise.Detail
import Lendwise.Model

// "其他图书馆": the same book at the reader's other favourite and recent libraries, one row each.
// Choosing a row makes that library the chosen one.
ColumnLayout {
    id: root
    objectName: "nearbySection"

    required property var job
    required property var libraries
    // The reader's place, when known: distances and opening states.
    required property Places places
    signal libraryChosen(var library)

    readonly property alias section: section

    visible: section.state !== NearbySectionModel.Hidden
    spacing: 8

    NearbySectionModel {
        id: section
        job: root.job
        libraries: root.libraries
        readerPlace: root.places.place
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        spacing: 8
        Label {
            text: qsTr("其他图书馆")
            font.pixelSize: TextSizes.pixels(17)
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "nearbySummary"
            visible: text !== ""
            text: section.summaryText
            font.pixelSize: TextSizes.pixels(13)
            color: Colors.secondaryText
            Accessible.name: text
        }
    }

    Label {
        objectName: "nearbyEmpty"
        visible: section.state === NearbySectionModel.Empty
        text: section.emptyText
        font.pixelSize: TextSizes.pixels(14)
        color: Colors.secondaryText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.name: text
    }

    // Built in the window's spare time between frames, so that the rows never hold up the
    // chosen library's card, which usually arrives just before them.
    Loader {
        objectName: "nearbyRows"
        active: section.state === NearbySectionModel.List
        asynchronous: true
        Layout.fillWidth: true
        sourceComponent: ColumnLayout {
            spacing: 8
            Repeater {
                model: section // qmllint disable unqualified
                delegate: ItemDelegate {
                    id: row
                    required property string code
                    required property string name
                    required property var library
                    required property bool running
                    required property string outcome
                    required property color outcomeColor
                    required property string accessibleName
                    required property string distanceText
                    required property string openingText
                    required property string placeText
                    objectName: "nearbyRow_" + code
                    Layout.fillWidth: true
                    Layout.minimumHeight: 38
                    padding: 8
                    leftPadding: 12
                    rightPadding: 12
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: row.accessibleName
                    Accessible.description: qsTr("设为当前图书馆")
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: root.libraryChosen(row.library) // qmllint disable unqualified

                    background: Rectangle {
                        radius: 8
                        color: row.down || row.hovered ? Colors.mix.alpha(Colors.text, 0.11) : Colors.mutedFill
                    }
                    FocusRing { shown: row.visualFocus; inset: 0; radius: 8 }
                    contentItem: RowLayout { // qmllint disable deferred-property-id
                        spacing: 8
                        ColumnLayout {
                            spacing: 1
                            Layout.fillWidth: true
                            Label {
                                text: row.name
                                font.pixelSize: TextSizes.pixels(15)
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Accessible.ignored: true
                            }
                            Label {
                                objectName: "nearbyPlace"
                                visible: text !== ""
                                text: row.placeText
                                font.pixelSize: TextSizes.pixels(11)
                                color: Colors.secondaryText
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Accessible.ignored: true
                            }
                        }
                        SymbolIcon {
                            id: spinner
                            objectName: "nearbySpinner"
                            visible: row.running
                            symbol: "progress.spinner"
                            color: Colors.secondaryText
                            Layout.preferredWidth: TextSizes.grown(14)
                            Layout.preferredHeight: TextSizes.grown(14)
                            Accessible.ignored: true
                            RotationAnimator on rotation {
                                from: 0
                                to: 360
                                duration: 1000
                                loops: Animation.Infinite
                                running: spinner.visible
                            }
                        }
                        Label {
                            visible: !row.running
                            text: row.outcome
                            font.pixelSize: TextSizes.pixels(14)
                            font.weight: Font.Medium
                            color: Colors.mix.statusText(row.outcomeColor)
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
