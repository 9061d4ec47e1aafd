import QtQuick
import Lendwise.Icons
import Lendwise.Detail

// Read-only text the reader can select and copy, announced as static text.
TextEdit {
    id: root

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    color: Colors.text
    selectionColor: Colors.selection
    selectedTextColor: Colors.text
    activeFocusOnPress: false
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
