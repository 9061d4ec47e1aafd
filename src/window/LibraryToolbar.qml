import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons
import Lendwise.Detail

// The window toolbar: home at the leading edge, focus-search and the library selector after.
ToolBar {
    id: root

    required property AppModel model
    readonly property bool popoverShowing: selector.showing
    signal focusSearchRequested()

    background: Rectangle {
        color: Colors.toolbar
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Colors.separator
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        ToolButton {
            id: homeButton
            objectName: "homeButton"
            text: "返回首页"
            contentItem: SymbolLabel {
                symbol: "house"
                symbolSize: TextSizes.grown(16)
                text: homeButton.text
                font: homeButton.font
                color: homeButton.palette.buttonText
            }
            ToolTip.text: "清除当前查询并返回第一屏"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            Accessible.name: text
            Accessible.description: ToolTip.text
            onClicked: root.model.returnHome()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
        }

        Item { Layout.fillWidth: true }

        ToolButton {
            id: focusSearchButton
            objectName: "focusSearchButton"
            text: "聚焦搜索"
            contentItem: SymbolLabel {
                symbol: "magnifyingglass"
                symbolSize: TextSizes.grown(16)
                text: focusSearchButton.text
                font: focusSearchButton.font
                color: focusSearchButton.palette.buttonText
            }
            ToolTip.text: "聚焦搜索框（Ctrl+K）"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            Accessible.name: text
            Accessible.description: ToolTip.text
            onClicked: root.focusSearchRequested()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
        }

        LibrarySelector {
            id: selector
            objectName: "toolbarLibrarySelector"
            model: root.model
        }
    }
}
