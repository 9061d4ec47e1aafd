import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// Exactly one of: the results with their filters, the no-results view, the recommendations.
Column {
    id: root

    required property AppModel model
    required property PagePresenter page

    PageSection {
        objectName: "resultSection"
        width: root.width
        visible: root.page.showsResults
        bottomPadding: 60

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 10

            ColumnLayout {
                spacing: 3
                Label {
                    objectName: "countLine"
                    text: root.page.countLine
                    font.pixelSize: TextSizes.pixels(12)
                    color: Theme.secondaryText
                }
                RowLayout {
                    visible: root.page.showsSourceMessage
                    spacing: 4
                    SymbolIcon {
                        symbol: "bolt.horizontal.circle"
                        color: Theme.secondaryText
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                    }
                    Label {
                        objectName: "sourceMessage"
                        text: root.model.searchSourceMessage
                        font.pixelSize: TextSizes.pixels(12)
                        color: Theme.secondaryText
                    }
                }
            }

            Item { Layout.fillWidth: true }

            FilterMenu {
                objectName: "publisherMenu"
                Layout.fillWidth: false
                Layout.preferredWidth: 190
                title: "出版社"
                options: root.model.publisherOptions
                currentOption: root.page.publisherFilterIndex
                onChosen: option => root.model.publisherFilter = option
            }

            FilterMenu {
                objectName: "yearMenu"
                Layout.fillWidth: false
                Layout.preferredWidth: 130
                title: "年份"
                options: root.model.yearOptions
                currentOption: root.page.yearFilterIndex
                onChosen: option => root.model.yearFilter = option
            }
        }

        Repeater {
            model: root.model.filteredBooks
            delegate: SearchResultRow {
                required property var modelData
                Layout.fillWidth: true
                book: modelData
                libraryName: root.model.currentLibraryName
                onOpen: root.model.openBook(modelData)
            }
        }

        EmptyFilterView {
            Layout.fillWidth: true
            visible: root.page.showsFilterEmpty
            onReset: root.model.resetFilters()
        }
    }

    PageSection {
        width: root.width
        visible: root.page.showsNoResults
        bottomPadding: 60

        EmptySearchView {
            Layout.fillWidth: true
            title: root.page.emptySearchTitle
            offers: root.page.emptySearchOffers
            onRetry: root.model.search()
            onChoose: text => root.model.searchRecentQuery(text)
        }
    }

    PageSection {
        width: root.width
        visible: root.page.showsRecommendations
        bottomPadding: 60

        RecommendationSection {
            Layout.fillWidth: true
            books: root.model.recommendedBooks
            loading: root.model.loadingRecommendations
            onOpen: book => root.model.openBook(book)
            onNextPage: root.model.loadRecommendations(true)
        }
    }
}
