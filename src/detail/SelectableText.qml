import QtQuick
import Lendwise.Detail

// Read-only text the reader can select and copy, announced as static text.
TextEdit {
    id: root

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    color: DetailEnvironment.primaryText
    selectionColor: "#b3d7ff"
    selectedTextColor: DetailEnvironment.primaryText
    activeFocusOnPress: false
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
