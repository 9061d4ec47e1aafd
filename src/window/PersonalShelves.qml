import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Model

// The reader's favourite and recently viewed books, while no results are on show.
PageSection {
    id: root

    required property AppModel model
    required property PagePresenter page

    visible: root.page.showsShelves
    bottomPadding: 44

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 22

        CompactShelf {
            objectName: "favoriteShelf"
            Layout.fillWidth: true
            visible: root.page.showsFavoriteShelf
            title: qsTr("我的收藏")
            icon: "heart.fill"
            books: root.page.favoriteShelfBooks
            expanded: root.model.shelves.favoriteShelfExpanded
            stateText: root.page.favoriteShelfValue
            onToggle: root.model.shelves.toggleShelf("favorite")
            onOpen: book => root.model.check.openBook(book)
        }

        CompactShelf {
            objectName: "recentShelf"
            Layout.fillWidth: true
            visible: root.page.showsRecentShelf
            title: qsTr("最近浏览")
            icon: "clock"
            books: root.page.recentShelfBooks
            expanded: root.model.shelves.recentShelfExpanded
            stateText: root.page.recentShelfValue
            onToggle: root.model.shelves.toggleShelf("recent")
            onOpen: book => root.model.check.openBook(book)
        }
    }
}
