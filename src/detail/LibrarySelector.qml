import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Icons
import Lendwise.Detail
import Lendwise.Model

// The bordered button that shows the current library and opens the list to choose another.
// Its search text and open state are its own; everything else comes from the library choice.
Button {
    id: root

    required property LibraryChoice libraries
    // The reader's place: the chooser's order and the offer to sort by distance.
    required property Places places
    readonly property alias showing: popover.opened
    readonly property alias query: selector.query
    // The popover's filter field, which is built with the popover's first opening.
    property string filterText: ""
    signal filterCleared()
    // The district list replaces the library list while the reader picks their place.
    property bool pickingDistrict: false

    text: root.libraries.currentLibraryName
    // A long name elides, at the design's 240 points scaled with the text, wherever the button
    // is placed; in a row short of room it shrinks further.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            Math.min(implicitContentWidth + leftPadding + rightPadding, TextSizes.pixels(240)))
    Layout.maximumWidth: implicitWidth
    Accessible.name: selector.accessibleName
    onClicked: popover.opened ? popover.close() : popover.open()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { shown: root.visualFocus }

    // Lives on the button, not in a row: choosing re-sorts the list and so destroys the row.
    function choose(library) {
        root.libraries.selectLibrary(library)
        popover.close()
        root.filterCleared()
    }

    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            symbol: "building.columns"
            color: root.palette.buttonText
            Layout.preferredWidth: TextSizes.grown(16)
            Layout.preferredHeight: TextSizes.grown(16)
        }
        Label {
            text: root.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Accessible.ignored: true
        }
    }

    LibrarySelectorModel {
        id: selector
        libraries: root.libraries.libraries
        favoriteCodes: root.libraries.favoriteLibraryCodes
        recentCodes: root.libraries.recentLibraryCodes
        selectedCode: root.libraries.selectedCode
        currentLibraryName: root.libraries.currentLibraryName
        query: root.filterText
        readerPlace: root.places.place
    }

    DistrictPickerModel {
        id: districts
        libraries: root.pickingDistrict ? root.libraries.libraries : []
        query: root.filterText
    }

    Popup {
        id: popover
        objectName: "librarySelectorPopover"
        y: root.height + 6
        x: (root.width - width) / 2
        // Larger with a larger desktop text; the margins keep it inside the window.
        width: Math.max(360, TextSizes.pixels(360))
        height: Math.max(440, TextSizes.pixels(440))
        padding: 12
        margins: 8
        // Pressing the button itself toggles; it must not count as a press outside.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Its content is built when it first opens: a closed list would otherwise hold a row
        // for every library it shows from the start.
        property bool built: false
        onAboutToShow: built = true
        onClosed: root.pickingDistrict = false

        Shortcut {
            sequence: "Ctrl+W"
            enabled: popover.opened
            onActivated: popover.close()
        }

        contentItem: Loader { // qmllint disable deferred-property-id
            active: popover.built
            sourceComponent: ColumnLayout {
                // The palette lives on the content, not the Popup: Qt 6.4 does not pass a change of a
                // Popup's palette on to its children, so a scheme switched live would not reach them.
                palette.window: Colors.surface
                palette.windowText: Colors.text
                palette.text: Colors.text
                palette.base: Colors.surface
                palette.button: Colors.surface
                palette.buttonText: Colors.text
                palette.placeholderText: Colors.secondaryText
                palette.highlight: Colors.accent
                palette.highlightedText: Colors.onAccent
                spacing: 10
                Accessible.role: Accessible.Dialog
                Accessible.name: qsTr("选择图书馆")

                Connections {
                    target: popover // qmllint disable unqualified
                    function onOpened() {
                        searchField.forceActiveFocus();
                    }
                }
                Connections {
                    target: root // qmllint disable unqualified
                    function onFilterCleared() {
                        searchField.clear();
                    }
                }

                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    Label {
                        text: qsTr("选择图书馆")
                        font.pixelSize: TextSizes.pixels(15)
                        font.weight: Font.DemiBold
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: searchRow.implicitHeight + 18
                        radius: 8
                        color: Colors.field

                        RowLayout {
                            id: searchRow
                            anchors.fill: parent
                            anchors.margins: 9
                            spacing: 6

                            SymbolIcon {
                                symbol: "magnifyingglass"
                                color: Colors.secondaryText
                                Layout.preferredWidth: TextSizes.grown(14)
                                Layout.preferredHeight: TextSizes.grown(14)
                            }
                            TextField {
                                id: searchField
                                objectName: "librarySearchField"
                                Layout.fillWidth: true
                                placeholderText: qsTr("搜索省、市或图书馆")
                                onTextChanged: root.filterText = text // qmllint disable unqualified
                                background: null
                                padding: 0
                                Accessible.name: qsTr("搜索省、市或图书馆")
                                // The list follows the field: Up and Down walk it, Return chooses.
                                Keys.onDownPressed: list.incrementCurrentIndex()
                                Keys.onUpPressed: list.decrementCurrentIndex()
                                onAccepted: {
                                    if (root.pickingDistrict) { // qmllint disable unqualified
                                        if (districts.filtered.length > 0) {
                                            const d = districts.filtered[0]
                                            root.places.chooseDistrict(d.province, d.city, d.district)
                                            root.pickingDistrict = false
                                            searchField.clear()
                                        }
                                        return
                                    }
                                    if (list.currentIndex >= 0 && list.currentIndex < list.count)
                                        root.choose(selector.filtered[list.currentIndex].library) // qmllint disable unqualified
                                }
                            }
                            ToolButton {
                                objectName: "librarySearchClear"
                                visible: selector.showClear // qmllint disable unqualified
                                flat: true
                                padding: 0
                                implicitWidth: TextSizes.grown(18)
                                implicitHeight: TextSizes.grown(18)
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                FocusRing { shown: parent.visualFocus }
                                Accessible.name: qsTr("清除搜索")
                                onClicked: searchField.clear()
                                contentItem: SymbolIcon {
                                    symbol: "xmark.circle.fill"
                                    color: Colors.secondaryText
                                }
                            }
                        }
                    }

                    Label {
                        text: root.pickingDistrict ? qsTr("选择你所在的区县，附近的图书馆排在前面") : selector.orderText // qmllint disable unqualified
                        font.pixelSize: TextSizes.pixels(11)
                        color: Colors.secondaryText
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }

                    // Offered once, when the libraries have places and the reader has not chosen.
                    RowLayout {
                        objectName: "placeOffer"
                        visible: (root.places.offered || root.places.known) && !root.pickingDistrict // qmllint disable unqualified
                        spacing: 6
                        Layout.fillWidth: true
                        Label {
                            text: root.places.known ? qsTr("按距离排序 · %1").arg(root.places.label) // qmllint disable unqualified
                                                                   : qsTr("按距离排序")
                            font.pixelSize: TextSizes.pixels(12)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "placeUseLocation"
                            visible: !root.places.known // qmllint disable unqualified
                            text: qsTr("使用我的位置")
                            font.pixelSize: TextSizes.pixels(12)
                            Accessible.name: text
                            Keys.onReturnPressed: clicked()
                            onClicked: root.places.useLocation() // qmllint disable unqualified
                        }
                        Button {
                            objectName: "placePickDistrict"
                            text: root.places.known ? qsTr("更改") : qsTr("选择区县") // qmllint disable unqualified
                            font.pixelSize: TextSizes.pixels(12)
                            Accessible.name: root.places.known ? qsTr("更改所在区县") : qsTr("选择区县") // qmllint disable unqualified
                            Keys.onReturnPressed: clicked()
                            onClicked: {
                                searchField.clear()
                                root.pickingDistrict = true // qmllint disable unqualified
                                // Typing goes on in the field: it filters the districts now.
                                searchField.forceActiveFocus()
                            }
                        }
                        ToolButton {
                            objectName: "placeDecline"
                            text: root.places.known ? qsTr("不按距离") : qsTr("不用了") // qmllint disable unqualified
                            font.pixelSize: TextSizes.pixels(12)
                            Accessible.name: text
                            Keys.onReturnPressed: clicked()
                            onClicked: root.places.decline() // qmllint disable unqualified
                        }
                    }
                }

                ListView {
                    id: districtList
                    objectName: "districtList"
                    visible: root.pickingDistrict // qmllint disable unqualified
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: districts.filtered // qmllint disable unqualified
                    spacing: 2
                    ScrollBar.vertical: ScrollBar {}
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("区县列表")
                    delegate: ItemDelegate {
                        required property var modelData
                        width: ListView.view.width
                        text: modelData.label
                        Accessible.name: modelData.label
                        Keys.onReturnPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        onClicked: {
                            root.places.chooseDistrict(modelData.province, modelData.city, modelData.district) // qmllint disable unqualified
                            root.pickingDistrict = false
                            searchField.clear()
                        }
                    }
                }

                ListView {
                    id: list
                    objectName: "libraryList"
                    visible: !root.pickingDistrict // qmllint disable unqualified
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: selector.filtered // qmllint disable unqualified
                    spacing: 2
                    // The first match is the one Return takes until Up or Down says otherwise.
                    currentIndex: count > 0 ? 0 : -1
                    highlightFollowsCurrentItem: false
                    keyNavigationEnabled: false
                    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                    ScrollBar.vertical: ScrollBar {}
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("图书馆列表")

                    delegate: RowLayout {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property alias main: mainButton
                        width: ListView.view.width
                        spacing: 6

                        ItemDelegate {
                            id: mainButton
                            // Shown while the filter field walks the list.
                            highlighted: row.ListView.isCurrentItem && searchField.activeFocus // qmllint disable unqualified
                            // Tab reaches the current row only (Up and Down walk the others), so
                            // that it never lands on a row built out of sight.
                            activeFocusOnTab: row.ListView.isCurrentItem
                            onActiveFocusChanged: {
                                if (activeFocus) {
                                    list.currentIndex = row.index // qmllint disable unqualified
                                    list.positionViewAtIndex(row.index, ListView.Contain) // qmllint disable unqualified
                                }
                            }
                            // Up and Down move between the rows once a row has focus.
                            Keys.onDownPressed: {
                                const next = list.itemAtIndex(row.index + 1)
                                if (next)
                                    next.main.forceActiveFocus(Qt.TabFocusReason)
                            }
                            Keys.onUpPressed: {
                                const previous = list.itemAtIndex(row.index - 1)
                                if (previous)
                                    previous.main.forceActiveFocus(Qt.TabFocusReason)
                                else
                                    searchField.forceActiveFocus(Qt.TabFocusReason)
                            }
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { shown: parent.visualFocus }
                            objectName: "libraryRow_" + row.modelData.code
                            Layout.fillWidth: true
                            Layout.minimumHeight: 34
                            padding: 6
                            Accessible.name: row.modelData.accessibleName
                            onClicked: root.choose(row.modelData.library) // qmllint disable unqualified
                            contentItem: RowLayout {
                                spacing: 6
                                ColumnLayout {
                                    spacing: 1
                                    Layout.fillWidth: true
                                    Label {
                                        text: row.modelData.name
                                        font.pixelSize: TextSizes.pixels(15)
                                        font.weight: row.modelData.current ? Font.DemiBold : Font.Normal
                                        color: mainButton.highlighted ? Colors.onAccent : Colors.text
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        Accessible.ignored: true
                                    }
                                    // District, distance and opening state, when known.
                                    Label {
                                        visible: text.length > 0
                                        text: row.modelData.detailText !== undefined ? row.modelData.detailText : ""
                                        font.pixelSize: TextSizes.pixels(11)
                                        color: mainButton.highlighted ? Colors.onAccent : Colors.secondaryText
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        Accessible.ignored: true
                                    }
                                }
                                Label {
                                    visible: row.modelData.current
                                    text: qsTr("当前")
                                    color: Colors.onAccent
                                    font.pixelSize: TextSizes.pixels(11)
                                    leftPadding: 7
                                    rightPadding: 7
                                    topPadding: 2
                                    bottomPadding: 2
                                    Accessible.ignored: true
                                    background: Rectangle {
                                        radius: height / 2
                                        color: Colors.statusGreen
                                    }
                                }
                            }
                        }

                        ToolButton {
                            objectName: "libraryStar_" + row.modelData.code
                            flat: true
                            activeFocusOnTab: row.ListView.isCurrentItem
                            onActiveFocusChanged: {
                                if (activeFocus) {
                                    list.currentIndex = row.index // qmllint disable unqualified
                                    list.positionViewAtIndex(row.index, ListView.Contain) // qmllint disable unqualified
                                }
                            }
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { shown: parent.visualFocus }
                            implicitWidth: TextSizes.grown(30)
                            implicitHeight: TextSizes.grown(30)
                            Accessible.name: row.modelData.starTooltip
                            ToolTip.text: row.modelData.starTooltip
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            onClicked: root.libraries.toggleFavoriteLibrary(row.modelData.library) // qmllint disable unqualified
                            contentItem: SymbolIcon {
                                symbol: row.modelData.favorite ? "star.fill" : "star"
                                color: row.modelData.favorite ? Colors.ratingText : Colors.secondaryText
                            }
                        }
                    }
                }

                Label {
                    objectName: "noMatchingLibraries"
                    visible: selector.empty && !root.pickingDistrict // qmllint disable unqualified
                    text: qsTr("没有匹配的图书馆")
                    font.pixelSize: TextSizes.pixels(14)
                    color: Colors.secondaryText
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }
}
