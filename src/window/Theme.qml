pragma Singleton
import QtQuick

// The page's font families; every colour comes from Colors, the palette of the current scheme.
QtObject {
    readonly property string sansFamily: "Noto Sans CJK SC"
    readonly property string serifFamily: "Noto Serif CJK SC"
}
