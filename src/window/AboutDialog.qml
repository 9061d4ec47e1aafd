import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// About Lendwise: version, licence, homepage, and the server in use with its certificate's
// fingerprint, so that a reader can tell which server they trust.
Popup {
    id: root
    objectName: "aboutDialog"

    required property ServerPreferences preferences

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 24
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.max(380, Math.min(520, parent.width - 48))
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle {
        color: Colors.dim
    }
    background: Rectangle {
        color: Colors.sheet
        radius: 12
        border.color: Colors.separator
    }
    onAboutToShow: root.preferences.refresh()
    onOpened: closeButton.forceActiveFocus()

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        palette.window: Colors.sheet
        palette.windowText: Colors.text
        palette.text: Colors.text
        palette.button: Colors.surface
        palette.buttonText: Colors.text
        palette.highlight: Colors.accent
        palette.highlightedText: Colors.onAccent
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("关于 Lendwise")

        Label {
            text: "Lendwise"
            font.pixelSize: TextSizes.pixels(22)
            font.weight: Font.DemiBold
            color: Colors.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            text: qsTr("一本书，附近哪里能借？")
            color: Colors.secondaryText
            font.pixelSize: TextSizes.pixels(14)
        }
        Label {
            objectName: "aboutVersion"
            text: root.preferences.versionText
            color: Colors.text
            font.pixelSize: TextSizes.pixels(14)
            Accessible.name: text
        }
        Label {
            objectName: "aboutLicense"
            text: root.preferences.licenseText
            color: Colors.text
            font.pixelSize: TextSizes.pixels(14)
            Accessible.name: text
        }
        Button {
            objectName: "aboutHomepage"
            flat: true
            text: root.preferences.homepageUrl.toString() // qmllint disable type
            palette.buttonText: Colors.accentText
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.role: Accessible.Link
            Accessible.name: qsTr("项目主页：%1").arg(text)
            onClicked: Qt.openUrlExternally(root.preferences.homepageUrl)
        }
        Label {
            text: qsTr("服务器")
            color: Colors.secondaryText
            font.pixelSize: TextSizes.pixels(13)
        }
        Label {
            objectName: "aboutServer"
            Layout.fillWidth: true
            wrapMode: Text.WrapAnywhere
            text: root.preferences.address
            color: Colors.text
            font.pixelSize: TextSizes.pixels(14)
            Accessible.name: qsTr("服务器：%1").arg(text)
        }
        Label {
            text: qsTr("服务器证书指纹（SHA-256）")
            color: Colors.secondaryText
            font.pixelSize: TextSizes.pixels(13)
        }
        TextEdit {
            objectName: "aboutFingerprint"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            activeFocusOnTab: true
            wrapMode: TextEdit.WrapAnywhere
            text: root.preferences.serverFingerprintText
            color: Colors.text
            selectionColor: Colors.accent
            selectedTextColor: Colors.onAccent
            font.family: "monospace"
            font.pixelSize: TextSizes.pixels(13)
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("服务器证书指纹：%1").arg(text)
            FocusRing { shown: parent.activeFocus }
        }
        Button {
            id: closeButton
            objectName: "aboutCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("关闭")
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            onClicked: root.close()
        }
    }
}
