pragma Singleton
import QtQuick

// The page's font families; every colour comes from Colors, the palette of the current scheme.
QtObject {
    // Each catalogue names the faces of its own glyph forms (Traditional Chinese the TC ones).
    readonly property string sansFamily: qsTranslate("Fonts", "Noto Sans CJK SC", "the sans family of this language's glyph forms")
    readonly property string serifFamily: qsTranslate("Fonts", "Noto Serif CJK SC", "the serif family of this language's glyph forms")
}
