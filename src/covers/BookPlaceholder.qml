import QtQuick
import Lendwise.Covers

// Stands in for a missing or loading cover: the title in white serif over a brick-red
// gradient, filling the frame the caller gives it.
Item {
    id: root

    property string title
    // What is drawn: the title with its line-break rules (see CoverImage.placeholderTitle).
    property string shownTitle: title

    PlaceholderGradient {
        anchors.fill: parent
    }

    Text {
        anchors.fill: parent
        padding: 8
        text: root.shownTitle
        color: "white"
        font.family: qsTranslate("Fonts", "Noto Serif CJK SC", "the serif family of this language's glyph forms")
        font.pixelSize: 14
        font.bold: true
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: root.title
    }
}
