import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Model
import Lendwise.Icons

// What the running search is doing: the skeleton or the recommendation spinner, then the
// error line.
Column {
    id: root

    required property AppModel model
    required property PagePresenter page

    PageSection {
        width: root.width
        visible: root.page.showsSkeleton
        bottomPadding: 28

        // Built afresh each time a search starts, so its pulse starts from the pale shade.
        Loader {
            Layout.fillWidth: true
            active: root.page.showsSkeleton
            sourceComponent: SearchSkeleton {
                objectName: "searchSkeleton"
                reduceMotion: root.page.reduceMotion // qmllint disable unqualified
                pulseDuration: root.page.skeletonPulseDuration // qmllint disable unqualified
                onCancel: root.model.session.cancelSearch() // qmllint disable unqualified
            }
        }
    }

    // Built only while it shows.
    Loader {
        width: root.width
        // A Loader keeps its last size: hidden, it takes no room in the column.
        visible: root.page.showsRecommendationSpinner
        active: root.page.showsRecommendationSpinner
        sourceComponent: Item {
            implicitHeight: spinnerRow.implicitHeight + 24

            RowLayout {
                id: spinnerRow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                SymbolIcon {
                    id: spinner
                    symbol: "progress.spinner"
                    color: Colors.secondaryText
                    Layout.preferredWidth: TextSizes.grown(16)
                    Layout.preferredHeight: TextSizes.grown(16)
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                        running: spinner.visible
                    }
                }
                Label {
                    text: "正在加载推荐图书…"
                    font.pixelSize: TextSizes.pixels(13)
                    color: Colors.secondaryText
                }
            }
        }
    }

    // Built only while it shows.
    Loader {
        width: root.width
        // A Loader keeps its last size: hidden, it takes no room in the column.
        visible: root.page.showsErrorLine
        active: root.page.showsErrorLine
        sourceComponent: Item {
            implicitHeight: errorRow.implicitHeight + 20

            RowLayout {
                id: errorRow
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.width - 56) // qmllint disable unqualified
                spacing: 10
                SymbolIcon {
                    symbol: "wifi.exclamationmark"
                    color: Colors.errorText
                    Layout.preferredWidth: TextSizes.grown(15)
                    Layout.preferredHeight: TextSizes.grown(15)
                }
                Label {
                    objectName: "errorLabel"
                    Layout.fillWidth: true
                    text: root.page.errorText // qmllint disable unqualified
                    font.pixelSize: TextSizes.pixels(14)
                    color: Colors.errorText
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "retryButton"
                    text: "重试"
                    flat: true
                    leftPadding: 4
                    rightPadding: 4
                    font.pixelSize: TextSizes.pixels(14)
                    palette.buttonText: Colors.errorText
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus }
                    Accessible.name: text
                    onClicked: root.model.session.search() // qmllint disable unqualified
                }
            }
        }
    }
}
