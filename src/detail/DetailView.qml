import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Icons
import Lendwise.Covers
import Lendwise.Detail
import Lendwise.Model

// The scrolling body of the detail sheet: overview, introduction and the holdings area. Two
// columns when offered 820 points or more, one below that.
Item {
    id: root
    objectName: "detailView"

    required property var book
    required property HoldingsCheck check
    required property LibraryChoice libraries
    required property Places places
    // The window's error line.
    required property string errorMessage
    required property bool hasErrorMessage
    readonly property alias state: content
    readonly property alias coverPreview: preview

    DetailContentModel {
        id: content
        book: root.book
        libraryName: root.libraries.currentLibraryName
        polling: root.check.polling
        job: root.check.job
        hasErrorMessage: root.hasErrorMessage
        holdingUpdatedAt: root.check.holdingUpdatedAt
        keptAt: root.check.keptAt
        width: flick.width - 44
        textScale: TextSizes.scale
        copyFeedback: DetailEnvironment.copyFeedback
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: body.height + 44
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Item {
            id: body
            x: 22
            y: 22
            width: content.width
            height: content.twoColumns ? Math.max(leftColumn.height, holdings.height)
                                       : leftColumn.height + 16 + divider.height + 16 + holdings.height

            ColumnLayout {
                id: leftColumn
                objectName: "leftColumn"
                width: content.twoColumns ? content.leftColumnWidth : body.width
                spacing: 16

                // Overview: cover, title, rating and the bibliographic rows.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    AbstractButton {
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        id: coverButton
                        objectName: "coverButton"
                        Layout.preferredWidth: 112
                        Layout.preferredHeight: 158
                        Layout.alignment: Qt.AlignTop
                        Accessible.role: Accessible.Button
                        Accessible.name: content.coverAccessibleName
                        Accessible.description: qsTr("点击放大封面")
                        ToolTip.text: qsTr("点击放大封面")
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        onClicked: preview.open()

                        contentItem: Item { // qmllint disable deferred-property-id
                            Rectangle {
                                id: coverClip
                                anchors.fill: parent
                                radius: 7
                                clip: true
                                color: Colors.mutedFill
                                // Fitted whole, aspect kept: a wide cover is letter-boxed, never cropped.
                                CachedFullBookCover {
                                    objectName: "overviewCover"
                                    anchors.fill: parent
                                    book: root.book
                                }
                            }
                            Rectangle {
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                anchors.margins: 7
                                width: 26
                                height: 26
                                radius: 13
                                color: Colors.mix.alpha(Colors.shadow, 0.58)
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    width: 12
                                    height: 12
                                    symbol: "magnifyingglass"
                                    color: Colors.onAccent
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 7

                        SelectableText {
                            objectName: "bookTitle"
                            Layout.fillWidth: true
                            text: content.title
                            font.pixelSize: TextSizes.pixels(28)
                            font.bold: true
                            font.family: qsTranslate("Fonts", "Noto Serif CJK SC", "the serif family of this language's glyph forms")
                        }
                        RowLayout {
                            visible: content.showRating
                            spacing: 4
                            SymbolIcon {
                                symbol: "star.fill"
                                color: Colors.ratingText
                                Layout.preferredWidth: TextSizes.grown(14)
                                Layout.preferredHeight: TextSizes.grown(14)
                            }
                            Label {
                                objectName: "ratingLine"
                                text: content.ratingText
                                font.pixelSize: TextSizes.pixels(15)
                                font.weight: Font.DemiBold
                                color: Colors.ratingText
                            }
                        }
                        LabelRow {
                            label: qsTr("作者")
                            value: content.authorText
                            labelColumn: content.overviewLabels
                            Layout.fillWidth: true
                        }
                        LabelRow {
                            label: qsTr("出版社")
                            value: content.publisherText
                            labelColumn: content.overviewLabels
                            Layout.fillWidth: true
                        }
                        LabelRow {
                            label: qsTr("出版时间")
                            value: content.pubdateText
                            labelColumn: content.overviewLabels
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            // Beside its copy button, and wrapping before the row leaves the column.
                            LabelRow {
                                label: "ISBN"
                                value: content.isbnText
                                labelColumn: content.overviewLabels
                                keepWhole: true
                                Layout.fillWidth: true
                                Layout.maximumWidth: implicitWidth
                            }
                            ToolButton {
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                FocusRing { shown: parent.visualFocus }
                                objectName: "copyIsbnButton"
                                flat: true
                                enabled: content.canCopyIsbn
                                implicitWidth: TextSizes.grown(26)
                                implicitHeight: TextSizes.grown(26)
                                Accessible.name: qsTr("复制 ISBN")
                                ToolTip.text: qsTr("复制 ISBN")
                                ToolTip.visible: hovered
                                ToolTip.delay: 600
                                onClicked: content.copyIsbn()
                                contentItem: SymbolIcon {
                                    symbol: content.isbnCopySymbol
                                    color: Colors.secondaryText
                                    opacity: parent.enabled ? 1 : 0.4
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                }

                // The introduction, folded to five lines until the reader unfolds it.
                Rectangle {
                    objectName: "introSection"
                    visible: content.hasIntro
                    Layout.fillWidth: true
                    implicitHeight: introColumn.implicitHeight + 32
                    radius: 10
                    color: Colors.mutedFill

                    ColumnLayout {
                        id: introColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10

                        AbstractButton {
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { shown: parent.visualFocus }
                            id: foldButton
                            objectName: "introFoldButton"
                            Layout.fillWidth: true
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("内容简介")
                            Accessible.description: content.introStateText
                            onClicked: content.introExpanded = !content.introExpanded
                            contentItem: RowLayout {
                                Label {
                                    text: qsTr("内容简介")
                                    font.pixelSize: TextSizes.pixels(18)
                                    font.weight: Font.DemiBold
                                    color: Colors.accentText
                                    Accessible.ignored: true
                                }
                                Item { Layout.fillWidth: true }
                                Label {
                                    text: content.introToggleText
                                    font.pixelSize: TextSizes.pixels(15)
                                    font.weight: Font.Medium
                                    color: Colors.accentText
                                    Accessible.ignored: true
                                }
                                SymbolIcon {
                                    symbol: "chevron.down"
                                    color: Colors.accentText
                                    Layout.preferredWidth: TextSizes.grown(14)
                                    Layout.preferredHeight: TextSizes.grown(14)
                                    rotation: content.introExpanded ? 180 : 0
                                    Behavior on rotation {
                                        enabled: !DetailEnvironment.reduceMotion
                                        NumberAnimation { duration: DetailEnvironment.introFold; easing.type: Easing.InOutQuad }
                                    }
                                }
                            }
                        }

                        Item {
                            objectName: "introClip"
                            Layout.fillWidth: true
                            clip: true
                            // Folded: the height of the first five laid-out lines.
                            implicitHeight: content.introExpanded || introText.lineCount <= 5
                                            ? introText.implicitHeight
                                            : introText.topPadding + 5 * introText.contentHeight / introText.lineCount
                            Behavior on implicitHeight {
                                enabled: !DetailEnvironment.reduceMotion
                                NumberAnimation { duration: DetailEnvironment.introFold; easing.type: Easing.InOutQuad }
                            }
                            SelectableText {
                                id: introText
                                width: parent.width
                                text: content.intro
                                font.pixelSize: TextSizes.pixels(17)
                                opacity: 0.82
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: divider
                visible: !content.twoColumns
                y: leftColumn.height + 16
                width: body.width
                height: content.twoColumns ? 0 : 1
                color: Colors.separator
            }

            // The holdings area: header, then exactly one of progress, card, error or nothing.
            ColumnLayout {
                id: holdings
                objectName: "holdingsSection"
                x: content.twoColumns ? content.leftColumnWidth + 24 : 0
                y: content.twoColumns ? 0 : divider.y + divider.height + 16
                width: content.twoColumns ? body.width - content.leftColumnWidth - 24 : body.width
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SymbolIcon {
                        symbol: "building.columns"
                        color: Colors.accentText
                        Layout.preferredWidth: TextSizes.grown(18)
                        Layout.preferredHeight: TextSizes.grown(18)
                    }
                    // A long library name elides; "馆藏" after it always shows.
                    RowLayout {
                        objectName: "holdingsTitle"
                        Layout.fillWidth: true
                        spacing: 0
                        Accessible.role: Accessible.Heading
                        Accessible.name: content.holdingsTitle
                        Label {
                            objectName: "holdingsTitleName"
                            text: content.holdingsLibraryName
                            font.pixelSize: TextSizes.pixels(18)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                            Layout.maximumWidth: implicitWidth
                            Accessible.ignored: true
                        }
                        Label {
                            objectName: "holdingsTitleSuffix"
                            text: content.holdingsTitleSuffix
                            font.pixelSize: TextSizes.pixels(18)
                            font.weight: Font.DemiBold
                            Accessible.ignored: true
                        }
                        Item { Layout.fillWidth: true }
                    }
                    // The style's thin ring all but vanishes on the tint: the header's own
                    // green symbol, turning.
                    BusyIndicator {
                        id: headerProgress
                        objectName: "headerProgress"
                        visible: content.showHeaderProgress
                        running: visible
                        padding: 0
                        implicitWidth: TextSizes.grown(18)
                        implicitHeight: TextSizes.grown(18)
                        Accessible.name: qsTr("正在查询")
                        contentItem: SymbolIcon {
                            symbol: "progress.spinner"
                            color: Colors.accentText
                            RotationAnimator on rotation {
                                from: 0
                                to: 360
                                duration: 1000
                                loops: Animation.Infinite
                                running: headerProgress.running
                            }
                        }
                    }
                    Label {
                        objectName: "holdingsSource"
                        visible: content.headerDetail !== ""
                        text: content.headerDetail
                        font.pixelSize: TextSizes.pixels(11)
                        color: Colors.secondaryText
                    }
                }

                Rectangle {
                    objectName: "progressPanel"
                    visible: content.holdingsState === DetailContentModel.Progress
                    Layout.fillWidth: true
                    implicitHeight: Math.max(120, progressColumn.implicitHeight + 32)
                    radius: 10
                    color: Colors.mutedFill
                    // A long library name wraps inside the panel.
                    ColumnLayout {
                        id: progressColumn
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 32)
                        spacing: 8
                        BusyIndicator {
                            running: parent.parent.visible
                            Layout.alignment: Qt.AlignHCenter
                            Accessible.name: qsTr("正在查询")
                        }
                        Label {
                            text: content.progressText
                            font.pixelSize: TextSizes.pixels(15)
                            color: Colors.secondaryText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                        Label {
                            text: qsTr("正在核对可借数量、位置和索书号")
                            font.pixelSize: TextSizes.pixels(13)
                            color: Colors.secondaryText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                }

                // A fresh card per finished check: its flags start over each time.
                Loader {
                    id: cardLoader
                    objectName: "cardLoader"
                    active: content.holdingsState === DetailContentModel.Card
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: SingleLibraryCard {
                        lib: content.firstResult // qmllint disable unqualified
                        book: root.book // qmllint disable unqualified
                        libraries: root.libraries // qmllint disable unqualified
                        places: root.places // qmllint disable unqualified
                    }
                }
                // A kept outcome is marked, and its time below is when the library was asked.
                Label {
                    objectName: "keptHoldingsNote"
                    visible: cardLoader.active && content.keptNote !== ""
                    text: content.keptNote
                    font.pixelSize: TextSizes.pixels(12)
                    font.weight: Font.DemiBold
                    color: Colors.errorText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "updatedAt"
                    visible: cardLoader.active && content.updatedText !== ""
                    text: content.updatedText
                    font.pixelSize: TextSizes.pixels(11)
                    color: Colors.secondaryText
                }

                Rectangle {
                    objectName: "errorRow"
                    visible: content.holdingsState === DetailContentModel.Error
                    Layout.fillWidth: true
                    implicitHeight: errorLayout.implicitHeight + 28
                    radius: 10
                    color: Colors.mix.alpha(Colors.errorText, 0.08)
                    RowLayout {
                        id: errorLayout
                        anchors.fill: parent
                        anchors.margins: 14
                        SymbolIcon {
                            symbol: "exclamationmark.triangle"
                            color: Colors.errorText
                            Layout.preferredWidth: TextSizes.grown(16)
                            Layout.preferredHeight: TextSizes.grown(16)
                        }
                        Label {
                            objectName: "errorMessage"
                            text: root.errorMessage
                            font.pixelSize: TextSizes.pixels(14)
                            color: Colors.errorText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Button {
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { shown: parent.visualFocus }
                            objectName: "retryButton"
                            text: qsTr("重试")
                            Accessible.name: text
                            onClicked: root.check.startQuery()
                        }
                    }
                }

                // Nothing checked, nothing running, nothing failed: why, never "not held".
                Rectangle {
                    objectName: "nothingRow"
                    visible: content.holdingsState === DetailContentModel.Nothing
                    Layout.fillWidth: true
                    implicitHeight: nothingLayout.implicitHeight + 28
                    radius: 10
                    color: Colors.mutedFill
                    RowLayout {
                        id: nothingLayout
                        anchors.fill: parent
                        anchors.margins: 14
                        Label {
                            objectName: "nothingMessage"
                            text: content.nothingText
                            font.pixelSize: TextSizes.pixels(14)
                            color: Colors.secondaryText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "startCheckButton"
                            visible: content.offersCheck
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { shown: parent.visualFocus }
                            text: qsTr("查询馆藏")
                            Accessible.name: text
                            onClicked: root.check.startQuery()
                        }
                    }
                }

                NearbySection {
                    Layout.fillWidth: true
                    job: root.check.nearbyJob
                    libraries: root.check.nearbyLibraries
                    places: root.places
                    onLibraryChosen: library => {
                        flick.contentY = 0
                        root.libraries.selectLibrary(library)
                    }
                }
            }
        }
    }

    CoverPreviewSheet {
        id: preview
        book: root.book
    }
}
