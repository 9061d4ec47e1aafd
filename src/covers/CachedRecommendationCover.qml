import QtQuick
import Lendwise.Covers

// A book's cover filling the caller's frame (the caller clips the overflow), from the cover
// repository only; the placeholder shows until the cover has loaded.
Item {
    id: root

    property var book

    CoverImage {
        id: cover
        objectName: "coverImage"
        anchors.fill: parent
        mode: CoverImage.Fill
        book: root.book
        Accessible.role: Accessible.Graphic
        Accessible.name: cover.title
        Accessible.ignored: !cover.hasImage
    }

    BookPlaceholder {
        objectName: "coverPlaceholder"
        x: cover.placeholderRect.x
        y: cover.placeholderRect.y
        width: cover.placeholderRect.width
        height: cover.placeholderRect.height
        visible: !cover.hasImage
        title: cover.title
        shownTitle: cover.placeholderTitle
    }
}
