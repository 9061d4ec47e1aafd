import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Model
import Lendwise.Icons

// The project link, the version and, when the server offers one, the newer version's link.
Item {
    id: root

    required property AppModel model
    required property PagePresenter page

    implicitHeight: stack.implicitHeight + 24

    ColumnLayout {
        id: stack
        x: 28
        width: root.width - 56
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 880
            Layout.preferredHeight: 1
            color: Colors.separator
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10

            Button {
                id: homepageLink
                objectName: "homepageLink"
                flat: true
                text: qsTr("GitHub 项目主页")
                font.pixelSize: TextSizes.pixels(13)
                palette.buttonText: Colors.secondaryText
                contentItem: SymbolLabel {
                    symbol: "arrow.up.right.square"
                    symbolSize: TextSizes.grown(13)
                    text: homepageLink.text
                    font: homepageLink.font
                    color: homepageLink.palette.buttonText
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                ToolTip.text: qsTr("在浏览器中打开 GitHub 项目主页")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.description: ToolTip.text
                onClicked: Qt.openUrlExternally(root.page.homepageUrl)
            }
            Label {
                text: "·"
                font.pixelSize: TextSizes.pixels(13)
                color: Colors.tertiaryText
            }
            // The server page and About, for those who do not know Ctrl+,.
            Button {
                id: preferencesLink
                objectName: "preferencesLink"
                visible: root.Window.window !== null && root.Window.window.preferences !== undefined // qmllint disable type
                         && root.Window.window.preferences !== null
                flat: true
                text: qsTr("偏好设置")
                font.pixelSize: TextSizes.pixels(13)
                palette.buttonText: Colors.secondaryText
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                ToolTip.text: qsTr("服务器地址与证书（Ctrl+,）")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Accessible.name: text
                Accessible.description: ToolTip.text
                onClicked: root.Window.window.showPreferences() // qmllint disable type
            }
            Label {
                visible: preferencesLink.visible
                text: "·"
                font.pixelSize: TextSizes.pixels(13)
                color: Colors.tertiaryText
            }
            Label {
                objectName: "versionLabel"
                text: root.page.versionText
                font.pixelSize: TextSizes.pixels(13)
                color: Colors.secondaryText
            }
            Button {
                objectName: "updateLink"
                visible: root.page.showsUpdateLink
                flat: true
                text: root.page.updateLinkText
                font.pixelSize: TextSizes.pixels(13)
                palette.buttonText: Colors.accent
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.role: Accessible.Link
                Accessible.name: text
                onClicked: Qt.openUrlExternally(root.page.updateUrl)
            }
        }
    }
}
