import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Model
import Lendwise.Icons

// The window toolbar: home at the leading edge, focus-search and the library selector after.
// Built from the templates with the Fusion style's metrics, so that it is in the first frame
// without the style; the library selector, a styled button with its popover, follows once
// `buildsRest` turns true.
T.ToolBar {
    id: root

    required property AppModel model
    // Absent in tests that build the toolbar alone: the home button is then always offered.
    property PagePresenter page: null
    property bool buildsRest: true
    readonly property bool popoverShowing: selector.item ? selector.item.showing : false // qmllint disable type
    readonly property bool complete: selector.status === Loader.Ready
    signal focusSearchRequested()

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    horizontalPadding: 6
    topPadding: position === T.ToolBar.Footer ? 1 : 0
    bottomPadding: position === T.ToolBar.Header ? 1 : 0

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

        T.ToolButton {
            id: homeButton
            objectName: "homeButton"
            visible: !root.page || root.page.offersHome
            implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                    implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                     implicitContentHeight + topPadding + bottomPadding)
            padding: 6
            spacing: 6
            text: qsTr("返回首页")
            contentItem: SymbolLabel {
                symbol: "house"
                symbolSize: TextSizes.grown(16)
                text: homeButton.text
                font: homeButton.font
                color: homeButton.palette.buttonText
            }
            background: ToolButtonBackground { button: homeButton }
            T.ToolTip.text: qsTr("清除当前查询并返回第一屏")
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            Accessible.name: text
            Accessible.description: T.ToolTip.text
            // The button goes with the query: the search field takes the keyboard.
            onClicked: {
                root.model.returnHome();
                root.focusSearchRequested();
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
        }

        Item { Layout.fillWidth: true }

        T.ToolButton {
            id: focusSearchButton
            objectName: "focusSearchButton"
            implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                    implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                     implicitContentHeight + topPadding + bottomPadding)
            padding: 6
            spacing: 6
            text: qsTr("聚焦搜索")
            contentItem: SymbolLabel {
                symbol: "magnifyingglass"
                symbolSize: TextSizes.grown(16)
                text: focusSearchButton.text
                font: focusSearchButton.font
                color: focusSearchButton.palette.buttonText
            }
            background: ToolButtonBackground { button: focusSearchButton }
            T.ToolTip.text: qsTr("聚焦搜索框（Ctrl+K）")
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            Accessible.name: text
            Accessible.description: T.ToolTip.text
            onClicked: root.focusSearchRequested()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
        }

        // Loaded by its address, so that its module's controls load with it, not before.
        Loader {
            id: selector
            Layout.maximumWidth: implicitWidth
            active: root.buildsRest
            asynchronous: true
            Component.onCompleted: setSource("qrc:/qt-project.org/imports/Lendwise/Detail/LibrarySelector.qml",
                                             {objectName: "toolbarLibrarySelector", libraries: root.model.libraries,
                                              places: root.model.places})
        }
    }

    // The Fusion style's panel behind a tool button, drawn only while the button is pressed,
    // hovered or has the keyboard, and loaded the first time it is.
    component ToolButtonBackground: Loader {
        required property T.Button button
        readonly property bool shown: button.down || button.checked || button.highlighted || button.visualFocus
                                      || (button.enabled && button.hovered)
        property bool needed: false
        visible: shown
        onShownChanged: needed = needed || shown
        active: needed
        Component.onCompleted: setSource("ToolButtonPanel.qml", {control: button})
    }
}
