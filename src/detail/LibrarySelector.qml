import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Icons
import Lendwise.Detail

// The bordered button that shows the current library and opens the list to choose another.
// Its search text and open state are its own; everything else comes from the model.
Button {
    id: root

    required property var model
    readonly property alias showing: popover.opened
    readonly property alias query: selector.query

    text: root.model.currentLibraryName
    icon.source: Icons.source("building.columns")
    display: AbstractButton.TextBesideIcon
    Layout.maximumWidth: 240
    Accessible.name: selector.accessibleName
    onClicked: popover.opened ? popover.close() : popover.open()

    // Lives on the button, not in a row: choosing re-sorts the list and so destroys the row.
    function choose(library) {
        root.model.selectLibrary(library)
        popover.close()
        searchField.clear()
    }

    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            symbol: "building.columns"
            color: root.palette.buttonText
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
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
        libraries: root.model.libraries
        favoriteCodes: root.model.favoriteLibraryCodes
        recentCodes: root.model.recentLibraryCodes
        selectedCode: root.model.selectedCode
        currentLibraryName: root.model.currentLibraryName
        query: searchField.text
    }

    Popup {
        id: popover
        objectName: "librarySelectorPopover"
        y: root.height + 6
        x: (root.width - width) / 2
        width: 360
        height: 440
        padding: 12
        margins: 8
        // Pressing the button itself toggles; it must not count as a press outside.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onOpened: searchField.forceActiveFocus()

        contentItem: ColumnLayout {
            spacing: 10

            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true

                Label {
                    text: "选择图书馆"
                    font.pixelSize: TextSizes.pixels(15)
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: searchRow.implicitHeight + 18
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.045)

                    RowLayout {
                        id: searchRow
                        anchors.fill: parent
                        anchors.margins: 9
                        spacing: 6

                        SymbolIcon {
                            symbol: "magnifyingglass"
                            color: DetailEnvironment.secondaryText
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                        }
                        TextField {
                            id: searchField
                            objectName: "librarySearchField"
                            Layout.fillWidth: true
                            placeholderText: "搜索省、市或图书馆"
                            background: null
                            padding: 0
                            Accessible.name: "搜索省、市或图书馆"
                        }
                        ToolButton {
                            objectName: "librarySearchClear"
                            visible: selector.showClear
                            flat: true
                            padding: 0
                            implicitWidth: 18
                            implicitHeight: 18
                            focusPolicy: Qt.NoFocus
                            Accessible.name: "清除搜索"
                            onClicked: searchField.clear()
                            contentItem: SymbolIcon {
                                symbol: "xmark.circle.fill"
                                color: DetailEnvironment.tertiaryText
                            }
                        }
                    }
                }

                Label {
                    text: "星标馆优先显示；最近使用的图书馆自动置前"
                    font.pixelSize: TextSizes.pixels(11)
                    color: DetailEnvironment.secondaryText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }

            ListView {
                id: list
                objectName: "libraryList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: selector.filtered
                spacing: 2
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "图书馆列表"

                delegate: RowLayout {
                    id: row
                    required property var modelData
                    width: ListView.view.width
                    spacing: 6

                    ItemDelegate {
                        objectName: "libraryRow_" + row.modelData.code
                        Layout.fillWidth: true
                        Layout.minimumHeight: 34
                        padding: 6
                        Accessible.name: row.modelData.accessibleName
                        onClicked: root.choose(row.modelData.library)
                        contentItem: RowLayout {
                            spacing: 6
                            Label {
                                text: row.modelData.name
                                font.pixelSize: TextSizes.pixels(15)
                                font.weight: row.modelData.current ? Font.DemiBold : Font.Normal
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Accessible.ignored: true
                            }
                            Label {
                                visible: row.modelData.current
                                text: "当前"
                                color: "white"
                                font.pixelSize: TextSizes.pixels(11)
                                leftPadding: 7
                                rightPadding: 7
                                topPadding: 2
                                bottomPadding: 2
                                Accessible.ignored: true
                                background: Rectangle {
                                    radius: height / 2
                                    color: DetailEnvironment.availableGreen
                                }
                            }
                        }
                    }

                    ToolButton {
                        objectName: "libraryStar_" + row.modelData.code
                        flat: true
                        focusPolicy: Qt.NoFocus
                        implicitWidth: 30
                        implicitHeight: 30
                        Accessible.name: row.modelData.starTooltip
                        ToolTip.text: row.modelData.starTooltip
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        onClicked: root.model.toggleFavoriteLibrary(row.modelData.library)
                        contentItem: SymbolIcon {
                            symbol: row.modelData.favorite ? "star.fill" : "star"
                            color: row.modelData.favorite ? DetailEnvironment.favoriteOrange : DetailEnvironment.secondaryText
                        }
                    }
                }
            }

            Label {
                objectName: "noMatchingLibraries"
                visible: selector.empty
                text: "没有匹配的图书馆"
                font.pixelSize: TextSizes.pixels(14)
                color: DetailEnvironment.secondaryText
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
