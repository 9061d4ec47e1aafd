import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Icons

// Preferences (Ctrl+,), with its one page "服务器": the address and where it comes from,
// "测试连接" and its result, and the certificate of a server the system does not vouch for,
// with the choice to trust it for that server. Every text and rule comes from
// ServerPreferences.
Popup {
    id: root
    objectName: "preferencesDialog"

    required property ServerPreferences preferences
    signal aboutRequested()

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 24
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.max(420, Math.min(600, parent.width - 48))
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle {
        color: Colors.dim
    }
    background: Rectangle {
        color: Colors.sheet
        radius: 12
        border.color: Colors.separator
    }
    onOpened: address.forceActiveFocus()

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        // On the content, not the Popup: Qt 6.4 does not pass a Popup's palette change on.
        palette.window: Colors.sheet
        palette.windowText: Colors.text
        palette.text: Colors.text
        palette.base: Colors.surface
        palette.button: Colors.surface
        palette.buttonText: Colors.text
        palette.highlight: Colors.accent
        palette.highlightedText: Colors.onAccent
        palette.placeholderText: Colors.secondaryText
        spacing: 14
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text

        RowLayout {
            Layout.fillWidth: true
            Label {
                id: heading
                text: qsTr("偏好设置")
                font.pixelSize: TextSizes.pixels(20)
                font.weight: Font.DemiBold
                color: Colors.text
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Button {
                objectName: "preferencesCloseButton"
                text: qsTr("关闭")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: text
                onClicked: root.close()
            }
        }

        Label {
            text: qsTr("服务器")
            font.pixelSize: TextSizes.pixels(16)
            font.weight: Font.DemiBold
            color: Colors.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Label {
            text: qsTr("服务器地址")
            color: Colors.secondaryText
            font.pixelSize: TextSizes.pixels(13)
        }
        TextField {
            id: address
            objectName: "serverAddressField"
            Layout.fillWidth: true
            text: root.preferences.addressEditable && root.preferences.savedAddress !== ""
                  ? root.preferences.savedAddress : root.preferences.address
            readOnly: !root.preferences.addressEditable
            placeholderText: "https://127.0.0.1:8443"
            selectByMouse: true
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            Accessible.name: qsTr("服务器地址")
            Accessible.description: source.text
            onAccepted: root.preferences.test(text)
        }
        Label {
            id: source
            objectName: "serverAddressSource"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: root.preferences.addressSource
            color: Colors.secondaryText
            font.pixelSize: TextSizes.pixels(12)
        }

        RowLayout {
            spacing: 10
            Button {
                objectName: "testConnectionButton"
                text: qsTr("测试连接")
                enabled: !root.preferences.testing
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: text
                onClicked: root.preferences.test(address.text)
            }
            Button {
                objectName: "saveServerButton"
                text: qsTr("保存地址")
                visible: root.preferences.addressEditable
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: text
                onClicked: root.preferences.save(address.text)
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "aboutButton"
                flat: true
                text: qsTr("关于 Lendwise")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                Accessible.name: text
                onClicked: root.aboutRequested()
            }
        }

        Label {
            objectName: "connectionResult"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.Wrap
            text: root.preferences.resultText
            color: root.preferences.outcome === ServerPreferences.Reachable ? Colors.accentText : Colors.text
            font.pixelSize: TextSizes.pixels(14)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        GridLayout {
            objectName: "certificateDetails"
            visible: root.preferences.showsCertificate
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            Label { text: qsTr("SHA-256 指纹"); color: Colors.secondaryText; font.pixelSize: TextSizes.pixels(13) }
            TextEdit {
                objectName: "certificateFingerprint"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: true
                wrapMode: TextEdit.WrapAnywhere
                text: root.preferences.certificateFingerprint
                color: Colors.text
                selectionColor: Colors.accent
                selectedTextColor: Colors.onAccent
                font.family: "monospace"
                font.pixelSize: TextSizes.pixels(13)
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("SHA-256 指纹：%1").arg(text)
                FocusRing { shown: parent.activeFocus }
            }
            Label { text: qsTr("主题"); color: Colors.secondaryText; font.pixelSize: TextSizes.pixels(13) }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.preferences.certificateSubject
                color: Colors.text
                font.pixelSize: TextSizes.pixels(13)
                Accessible.name: qsTr("主题：%1").arg(text)
            }
            Label { text: qsTr("签发者"); color: Colors.secondaryText; font.pixelSize: TextSizes.pixels(13) }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.preferences.certificateIssuer
                color: Colors.text
                font.pixelSize: TextSizes.pixels(13)
                Accessible.name: qsTr("签发者：%1").arg(text)
            }
            Label { text: qsTr("有效期"); color: Colors.secondaryText; font.pixelSize: TextSizes.pixels(13) }
            Label {
                Layout.fillWidth: true
                text: root.preferences.certificateValidity
                color: Colors.text
                font.pixelSize: TextSizes.pixels(13)
                Accessible.name: qsTr("有效期：%1").arg(text)
            }
        }

        Button {
            objectName: "trustCertificateButton"
            visible: root.preferences.canTrust
            text: root.preferences.trustButtonText
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus }
            Accessible.name: text
            Accessible.description: qsTr("只为这个服务器地址信任上面指纹的证书")
            onClicked: root.preferences.trustCertificate()
        }

        Label {
            objectName: "preferencesStatus"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.Wrap
            text: root.preferences.statusText
            color: Colors.secondaryText
            font.pixelSize: TextSizes.pixels(13)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
