import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Icons
import Lendwise.Detail
import Lendwise.Model

// One library's answer for the book: status, counts, error and the list of copies.
Rectangle {
    id: root
    objectName: "libraryCard"

    required property var lib
    required property var book
    required property LibraryChoice libraries
    // The reader's place, when known: a city network's nearest branch comes first.
    property Places places: null
    readonly property alias card: card

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Colors.mix.alpha(card.statusColor, 0.08)
    Accessible.role: Accessible.Grouping
    Accessible.name: card.accessibleName

    HoldingsCardModel {
        id: card
        lib: root.lib
        book: root.book
        libraryName: root.libraries.currentLibraryName
        libraryCode: root.libraries.selectedCode
        copyFeedback: DetailEnvironment.copyFeedback
        libraries: root.libraries.libraries
        readerPlace: root.places ? root.places.place : undefined
    }

    LibraryPlaceModel {
        id: place
        libraries: root.libraries.libraries
        code: root.libraries.selectedCode
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Label {
                text: card.shownLibraryName
                font.pixelSize: TextSizes.pixels(17)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
            }
            Label {
                objectName: "statusPill"
                text: card.bigStatus
                color: Colors.onAccent
                font.pixelSize: TextSizes.pixels(16)
                font.weight: Font.DemiBold
                leftPadding: 12
                rightPadding: 12
                topPadding: 4
                bottomPadding: 4
                background: Rectangle {
                    radius: height / 2
                    color: card.statusColor
                }
            }
            Label {
                objectName: "countsText"
                visible: card.showCounts
                text: card.countsText
                font.pixelSize: TextSizes.pixels(15)
                font.weight: Font.Medium
                color: Colors.secondaryText
            }
            Item { Layout.fillWidth: true }
            CheckBox {
                Keys.onReturnPressed: { toggle(); toggled() }
                Keys.onEnterPressed: { toggle(); toggled() }
                FocusRing { shown: parent.visualFocus }
                objectName: "onlyAvailableCheckBox"
                visible: card.showFilter
                text: qsTr("只看可借")
                font.pixelSize: TextSizes.pixels(14)
                checked: card.onlyAvailableCopies
                Accessible.name: text
                onToggled: card.onlyAvailableCopies = checked
            }
            // Measures the button as it reads after copying; never shown.
            ToolButton {
                id: copiedTwin
                visible: false
                text: card.copiedLabel
                icon.source: Icons.source("checkmark")
                // The pictures are black; the style does not tint them.
                icon.color: palette.buttonText
                icon.width: TextSizes.grown(16)
                icon.height: TextSizes.grown(16)
                display: AbstractButton.TextBesideIcon
                font.pixelSize: TextSizes.pixels(15)
            }
            ToolButton {
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                objectName: "copyCardButton"
                Layout.preferredWidth: Math.max(implicitWidth, copiedTwin.implicitWidth)
                flat: true
                text: card.copyLabel
                icon.source: Icons.source(card.copySymbol)
                // The pictures are black; the style does not tint them.
                icon.color: palette.buttonText
                icon.width: TextSizes.grown(16)
                icon.height: TextSizes.grown(16)
                display: AbstractButton.TextBesideIcon
                font.pixelSize: TextSizes.pixels(15)
                Accessible.name: text
                Accessible.description: qsTr("复制该图书馆的完整查询信息")
                ToolTip.text: qsTr("复制该图书馆的完整查询信息")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: card.copyLibraryInfo()
            }
        }

        // Where the library is and whether it is open today.
        RowLayout {
            objectName: "libraryPlace"
            visible: place.shown
            Layout.fillWidth: true
            spacing: 8
            Accessible.role: Accessible.Grouping
            Accessible.name: place.accessibleName
            Label {
                objectName: "libraryAddress"
                visible: text !== ""
                text: place.addressText
                font.pixelSize: TextSizes.pixels(13)
                Accessible.ignored: true
            }
            ToolButton {
                objectName: "openMapButton"
                visible: place.canOpenMap
                flat: true
                padding: 2
                icon.source: Icons.source("arrow.up.right.square")
                icon.width: TextSizes.grown(14)
                icon.height: TextSizes.grown(14)
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("在地图中打开：%1").arg(place.addressText)
                ToolTip.text: qsTr("在地图中打开")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                onClicked: place.openMap()
            }
            ToolButton {
                objectName: "copyAddressButton"
                visible: place.addressText !== ""
                flat: true
                padding: 2
                icon.source: Icons.source("doc.on.doc")
                icon.width: TextSizes.grown(14)
                icon.height: TextSizes.grown(14)
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("复制地址")
                ToolTip.text: qsTr("复制地址")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                onClicked: place.copyAddress()
            }
            Label {
                objectName: "libraryHours"
                visible: text !== ""
                text: place.hoursText
                font.pixelSize: TextSizes.pixels(13)
                color: Colors.secondaryText
                Accessible.ignored: true
            }
            Label {
                objectName: "libraryOpening"
                visible: text !== ""
                text: place.openingText
                font.pixelSize: TextSizes.pixels(13)
                font.weight: Font.Medium
                color: Colors.secondaryText
                Accessible.ignored: true
            }
            Item { Layout.fillWidth: true }
        }

        SelectableText {
            objectName: "cardError"
            visible: card.errorText !== ""
            text: card.errorText
            font.pixelSize: TextSizes.pixels(12)
            color: Colors.errorText
            Layout.fillWidth: true
        }

        Rectangle {
            visible: card.hasHoldings
            Layout.fillWidth: true
            implicitHeight: 1
            color: Colors.separator
        }

        Repeater {
            id: rows
            objectName: "copyRows"
            model: card.grouped ? [] : card.rows
            delegate: CopyRow {
                required property var modelData
                required property int index
                objectName: "copyRow_" + index
                row: modelData
                Layout.fillWidth: true
            }
        }

        // A city network's copies under the branch that holds them.
        Repeater {
            objectName: "branchGroups"
            model: card.groups
            delegate: ColumnLayout {
                id: group
                required property var modelData
                required property int index
                objectName: "branchGroup_" + index
                spacing: 6
                Layout.fillWidth: true
                Layout.topMargin: index > 0 ? 4 : 0

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: group.modelData.accessibleName
                    Label {
                        objectName: "branchHeading"
                        text: group.modelData.heading
                        font.pixelSize: TextSizes.pixels(15)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        Accessible.ignored: true
                    }
                    Label {
                        text: group.modelData.countsText
                        font.pixelSize: TextSizes.pixels(14)
                        color: Colors.secondaryText
                        Accessible.ignored: true
                    }
                    Item { Layout.fillWidth: true }
                }
                Repeater {
                    model: group.modelData.rows
                    delegate: CopyRow {
                        id: groupedRow
                        required property var modelData
                        required property int index
                        objectName: "groupedCopyRow_" + groupedRow.index
                        row: groupedRow.modelData
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Button {
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            objectName: "foldButton"
            visible: card.showFold
            flat: true
            text: card.foldText
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            onClicked: card.showAllHoldings = !card.showAllHoldings
        }

        Label {
            objectName: "noHoldingDetail"
            visible: card.showNoDetail
            text: qsTr("无馆藏明细")
            font.pixelSize: TextSizes.pixels(11)
            color: Colors.secondaryText
        }
    }
}
