import QtQuick
import Lendwise.Icons
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Covers
import Lendwise.Detail

// The enlarged cover over the detail sheet. Escape closes only this preview.
Popup {
    id: root
    objectName: "coverPreviewSheet"

    required property var book

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 20
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.max(420, Math.min(560, parent.width - 48))
    height: Math.max(540, Math.min(720, parent.height - 48))
    closePolicy: Popup.CloseOnEscape
    // The window under a sheet is out of reach; the dim says so.
    Overlay.modal: Rectangle {
        color: Colors.dim
    }

    contentItem: ColumnLayout {
        // On the content, not the Popup: Qt 6.4 does not pass a Popup's palette change on.
        palette.window: Colors.sheet
        palette.windowText: Colors.text
        palette.text: Colors.text
        palette.base: Colors.surface
        palette.button: Colors.surface
        palette.buttonText: Colors.text
        palette.highlight: Colors.accent
        palette.highlightedText: Colors.onAccent
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            SelectableText {
                objectName: "previewTitle"
                text: root.book ? root.book.title : ""
                font.pixelSize: TextSizes.pixels(22)
                font.weight: Font.DemiBold
                font.family: qsTranslate("Fonts", "Noto Serif CJK SC", "the serif family of this language's glyph forms")
                Layout.fillWidth: true
                Layout.maximumHeight: 2 * 1.45 * font.pixelSize
                clip: true
            }
            Button {
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { shown: parent.visualFocus }
                objectName: "previewCloseButton"
                text: qsTr("关闭")
                Accessible.name: text
                Layout.alignment: Qt.AlignTop
                onClicked: root.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: Colors.mutedFill
            clip: true
            CachedFullBookCover {
                anchors.fill: parent
                book: root.book
            }
        }
    }
}
