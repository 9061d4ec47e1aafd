import QtQuick
import QtQuick.Controls.Fusion.impl

// The Fusion style's tool button panel, by itself: LibraryToolbar loads it by its address the
// first time a button shows it, and shows or hides it as Fusion's tool button does.
ButtonPanel {
    implicitWidth: 20
    implicitHeight: 20
    visible: true
}
