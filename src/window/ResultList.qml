import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Model
import Lendwise.Icons

// Exactly one of: the results with their filters, the no-results view, the failed-search view,
// the recommendations.
Column {
    id: root

    required property AppModel model
    required property PagePresenter page
    // The part of this list the page's scroll view shows, in this list's coordinates: only the
    // result rows inside it are built.
    property real viewportTop: 0
    property real viewportHeight: 0
    // Whether results have shown once: what only they need is built then, not at start-up.
    property bool resultsShown: false

    Connections {
        target: root.page
        function onChanged() {
            if (root.page.showsResults)
                root.resultsShown = true;
        }
    }

    PageSection {
        id: resultSection
        objectName: "resultSection"
        width: root.width
        visible: root.page.showsResults
        bottomPadding: 60

        // The count, the source and the filter menus: built with the first results, then kept.
        Loader {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            active: root.resultsShown
            // The menus go under the count when the line cannot hold both.
            sourceComponent: GridLayout {
                id: resultHeader
                readonly property bool oneLine: TextSizes.fitOnOneLine(
                    width, [counts.implicitWidth, menus.implicitWidth], columnSpacing)
                columns: oneLine ? 2 : 1
                columnSpacing: 16
                rowSpacing: 10

                ColumnLayout {
                    id: counts
                    Layout.fillWidth: true
                    spacing: 3
                    Label {
                        objectName: "countLine"
                        Layout.fillWidth: true
                        text: root.page.countLine // qmllint disable unqualified
                        font.pixelSize: TextSizes.pixels(12)
                        color: Colors.secondaryText
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        visible: root.page.showsSourceMessage // qmllint disable unqualified
                        Layout.fillWidth: true
                        spacing: 4
                        SymbolIcon {
                            // A kept answer is marked as offline, never as current.
                            symbol: root.page.showsKeptResults ? "wifi.exclamationmark" : "bolt.horizontal.circle" // qmllint disable unqualified
                            color: Colors.secondaryText
                            Layout.preferredWidth: TextSizes.grown(12)
                            Layout.preferredHeight: TextSizes.grown(12)
                        }
                        Label {
                            objectName: "sourceMessage"
                            Layout.fillWidth: true
                            text: root.page.sourceMessage // qmllint disable unqualified
                            font.pixelSize: TextSizes.pixels(12)
                            font.weight: root.page.showsKeptResults ? Font.DemiBold : Font.Normal // qmllint disable unqualified
                            color: Colors.secondaryText
                            elide: Text.ElideRight
                        }
                    }
                }

                RowLayout {
                    id: menus
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    Layout.maximumWidth: resultHeader.width
                    spacing: 16

                    // A long publisher name elides before the row leaves the page.
                    FilterMenu {
                        objectName: "publisherMenu"
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        title: qsTr("出版社")
                        options: root.page.publisherOptions // qmllint disable unqualified
                        currentOption: root.page.publisherFilterIndex // qmllint disable unqualified
                        onChosen: option => root.model.session.publisherFilter = option
                    }

                    FilterMenu {
                        objectName: "yearMenu"
                        Layout.maximumWidth: implicitWidth
                        title: qsTr("年份")
                        options: root.page.yearOptions // qmllint disable unqualified
                        currentOption: root.page.yearFilterIndex // qmllint disable unqualified
                        onChosen: option => root.model.session.yearFilter = option
                    }
                }
            }
        }

        // As tall as all its rows; negative display margins cut what it builds down to the part
        // on screen, and one row more each way while a row has the keyboard, so that the arrows
        // always find their neighbour.
        Item {
            id: rowsArea
            Layout.fillWidth: true
            Layout.preferredHeight: rows.contentHeight

            ListView {
                id: rows
                objectName: "resultRows"

                readonly property real reach: rows.activeFocus ? 240 : 0
                readonly property real shownTop: root.viewportTop - resultSection.y - resultSection.topPadding
                                                 - rowsArea.y - reach
                readonly property real shownBottom: shownTop + root.viewportHeight + 2 * reach
                // Never less than a pixel, so that one row always gives the view its estimate.
                readonly property real room: Math.max(0, rows.height - 1)

                // Created rows go into the focus chain in their list order.
                function keepInOrder(row) {
                    const siblings = rows.contentItem.children;
                    for (let i = 0; i < siblings.length; ++i) {
                        const other = siblings[i];
                        if (other !== row && other.rowIndex !== undefined && other.rowIndex > row.rowIndex) {
                            row.stackBefore(other);
                            return;
                        }
                    }
                }

                width: rowsArea.width
                height: rows.contentHeight
                interactive: false
                keyNavigationEnabled: false
                highlightFollowsCurrentItem: false
                // The view never destroys its current row: only the row with the keyboard is
                // current, and none when the list is new.
                currentIndex: -1
                Connections {
                    target: root.page.resultRows
                    function onReplaced() { rows.currentIndex = -1; }
                }
                cacheBuffer: 0
                displayMarginBeginning: -Math.min(Math.max(0, rows.shownTop), rows.room)
                displayMarginEnd: -Math.min(Math.max(0, rows.height - rows.shownBottom), rows.room)
                // Changed in place: a search gives the rows already built its books.
                model: root.page.resultRows
                delegate: SearchResultRow {
                    required property int index
                    readonly property int rowIndex: index
                    width: rows.width // qmllint disable unqualified
                    Keys.onDownPressed: rows.itemAtIndex(index + 1)?.forceActiveFocus(Qt.TabFocusReason) // qmllint disable unqualified
                    Keys.onUpPressed: rows.itemAtIndex(index - 1)?.forceActiveFocus(Qt.TabFocusReason) // qmllint disable unqualified
                    libraryName: root.model.libraries.currentLibraryName // qmllint disable unqualified
                    onOpen: root.model.check.openBook(book) // qmllint disable unqualified
                    Component.onCompleted: rows.keepInOrder(this)
                    onActiveFocusChanged: {
                        if (activeFocus)
                            rows.currentIndex = index; // qmllint disable unqualified
                    }
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            visible: root.page.showsFilterEmpty
            active: root.page.showsFilterEmpty
            sourceComponent: EmptyFilterView {
                onReset: root.model.session.resetFilters() // qmllint disable unqualified
            }
        }
    }

    PageSection {
        width: root.width
        visible: root.page.showsNoResults
        bottomPadding: 60

        Loader {
            Layout.fillWidth: true
            active: root.page.showsNoResults
            sourceComponent: EmptySearchView {
                title: root.page.emptySearchTitle // qmllint disable unqualified
                offers: root.page.emptySearchOffers // qmllint disable unqualified
                onRetry: root.model.session.search() // qmllint disable unqualified
                onChoose: text => root.model.session.searchRecentQuery(text)
            }
        }
    }

    PageSection {
        width: root.width
        visible: root.page.showsSearchFailure
        bottomPadding: 60

        Loader {
            Layout.fillWidth: true
            active: root.page.showsSearchFailure
            sourceComponent: SearchFailedView {
                message: root.page.searchFailureText // qmllint disable unqualified
                onRetry: root.model.session.search() // qmllint disable unqualified
            }
        }
    }

    PageSection {
        width: root.width
        visible: root.page.showsRecommendations
        bottomPadding: 60

        RecommendationSection {
            Layout.fillWidth: true
            books: root.model.recommendations.recommendedBooks
            loading: root.model.recommendations.loadingRecommendations
            keptNote: root.page.keptRecommendationsNote
            onOpen: book => root.model.check.openBook(book)
            onNextPage: root.model.recommendations.loadRecommendations(true)
        }
    }
}
