pragma Singleton
import QtQuick

// The page's fixed colours and font families.
QtObject {
    readonly property color pageBackground: Qt.rgba(0.985, 0.976, 0.954, 1)
    readonly property color accentGreen: Qt.rgba(0.2, 0.49, 0.3, 1)
    // The accent at 45 % over white, for a disabled accent button.
    readonly property color accentGreenDisabled: Qt.rgba(0.64, 0.77, 0.685, 1)
    readonly property color titleGreen: Qt.rgba(0.14, 0.39, 0.23, 1)
    readonly property color systemGreen: Qt.rgba(0.204, 0.780, 0.349, 1)
    readonly property color systemOrange: Qt.rgba(1.0, 0.584, 0.0, 1)
    readonly property color systemRed: Qt.rgba(1.0, 0.231, 0.188, 1)
    readonly property color primaryText: Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondaryText: Qt.rgba(0, 0, 0, 0.5)
    readonly property color tertiaryText: Qt.rgba(0, 0, 0, 0.26)
    readonly property color divider: Qt.rgba(0, 0, 0, 0.1)
    readonly property string sansFamily: "Noto Sans CJK SC"
    readonly property string serifFamily: "Noto Serif CJK SC"
}
