import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Lendwise.Window
import Lendwise.Model
import Lendwise.Icons

// Headline, search box, and under the box the suggestions or the recent queries. In the first
// frame: built from the controls' templates with the Fusion style's metrics, so that it needs
// no style; the suggestions and the recent queries, styled controls, load by their address
// when they are first shown.
Item {
    id: root

    required property AppModel model
    required property PagePresenter page

    readonly property bool fieldFocused: field.activeFocus

    function focusField() {
        field.forceActiveFocus(Qt.ShortcutFocusReason);
    }

    implicitHeight: root.page.heroTopPadding + stack.implicitHeight + 48

    // Every change of the title, typed or set by the model, asks for new suggestions.
    Connections {
        target: root.model.session
        function onTitleChanged() {
            root.model.session.updateSuggestions();
        }
    }

    ColumnLayout {
        id: stack
        y: root.page.heroTopPadding
        x: (root.width - width) / 2
        width: Math.min(680, root.width - 56)
        spacing: 22

        // At a large desktop font the headline takes two lines rather than leave the column,
        // broken at its comma; on one line it is the text as written (see plainHeadline).
        TextMetrics {
            id: plainHeadline
            font: headline.font
            text: root.page.plainHeadline
        }
        T.Label {
            id: headline
            objectName: "headline"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            // Before the layout gives it a width there is nothing to break for.
            text: width <= 0 || Math.ceil(plainHeadline.advanceWidth) <= width ? root.page.plainHeadline
                                                                                : root.page.headline
            font.family: Theme.serifFamily
            font.pixelSize: TextSizes.pixels(38)
            font.bold: true
            color: Colors.text
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Item {
                id: box
                objectName: "searchBox"
                Layout.fillWidth: true
                Layout.maximumWidth: 680
                Layout.alignment: Qt.AlignHCenter
                // The design's 56 points, taller when the desktop's text needs it.
                Layout.preferredHeight: Math.max(56, field.implicitHeight + 12)

                SoftShadow {
                    anchors.fill: parent
                    radius: 15
                    blur: 18
                    offsetY: 8
                    strength: 0.07
                }

                Rectangle {
                    id: boxShape
                    anchors.fill: parent
                    radius: 15
                    color: Colors.surface
                }

                RowLayout {
                    anchors.fill: parent
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.leftMargin: 18
                        Layout.rightMargin: 18
                        spacing: 8

                        SymbolIcon {
                            symbol: "magnifyingglass"
                            color: Colors.secondaryText
                            Layout.preferredWidth: TextSizes.grown(18)
                            Layout.preferredHeight: TextSizes.grown(18)
                        }

                        T.TextField {
                            id: field
                            objectName: "searchField"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                                           || contentWidth + leftPadding + rightPadding
                            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                                     contentHeight + topPadding + bottomPadding)
                            background: null
                            padding: 4
                            leftPadding: 0
                            rightPadding: 0
                            verticalAlignment: TextInput.AlignVCenter
                            font.pixelSize: TextSizes.pixels(17)
                            color: Colors.text
                            selectionColor: palette.highlight
                            selectedTextColor: palette.highlightedText
                            // The field's own placeholder is not exposed to screen readers.
                            T.Label {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                visible: field.displayText.length === 0
                                text: qsTr("输入书名、拼音首字母，如：活着 / hz")
                                color: Colors.secondaryText
                                font.pixelSize: TextSizes.pixels(17)
                                elide: Text.ElideRight
                            }
                            Accessible.name: qsTr("图书搜索框")
                            Accessible.description: qsTr("输入书名或拼音首字母，按回车搜索")
                            // `text` changes on commit only, so a preedit never reaches the model.
                            text: root.model.session.title
                            onTextChanged: if (text !== root.model.session.title) root.model.session.title = text
                            // While an input method composes, Return and the arrows are its own.
                            onAccepted: if (!inputMethodComposing) root.model.session.submitSearch()
                            Keys.onUpPressed: event => {
                                event.accepted = !inputMethodComposing;
                                if (event.accepted)
                                    root.model.session.moveSuggestion(SearchSession.Up);
                            }
                            Keys.onDownPressed: event => {
                                event.accepted = !inputMethodComposing;
                                if (event.accepted)
                                    root.model.session.moveSuggestion(SearchSession.Down);
                            }
                        }

                        T.AbstractButton {
                            id: clearButton
                            objectName: "clearButton"
                            visible: root.page.showsClearButton
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { shown: parent.visualFocus }
                            Layout.preferredWidth: TextSizes.grown(20)
                            Layout.preferredHeight: TextSizes.grown(20)
                            contentItem: SymbolIcon {
                                symbol: "xmark.circle.fill"
                                color: Colors.tertiaryText
                            }
                            T.ToolTip.text: qsTr("清空搜索内容")
                            T.ToolTip.visible: hovered
                            T.ToolTip.delay: 600
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("清空搜索内容")
                            onClicked: {
                                root.model.session.clearSearchInput();
                                root.focusField();
                            }
                        }
                    }

                    T.AbstractButton {
                        id: searchButton
                        objectName: "searchButton"
                        // The design's 92 points, wider only when its label needs it.
                        Layout.preferredWidth: Math.max(92, implicitContentWidth + 48)
                        Layout.fillHeight: true
                        enabled: root.page.canSearch
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: parent.visualFocus }
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("搜索")
                        // The box's rounded right end, square on the left where it meets the field.
                        background: Item {
                            readonly property color fill: searchButton.enabled ? Colors.accent : Colors.accentDisabled
                            Rectangle {
                                anchors.fill: parent
                                radius: 15
                                color: parent.fill
                            }
                            Rectangle {
                                width: 20
                                height: parent.height
                                color: parent.fill
                            }
                        }
                        contentItem: T.Label {
                            text: qsTr("搜索")
                            color: Colors.onAccent
                            font.pixelSize: TextSizes.pixels(15)
                            font.weight: Font.DemiBold
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: root.model.session.search()
                    }
                }

                // The outline over everything, along the same rounded rectangle.
                Rectangle {
                    anchors.fill: parent
                    radius: 15
                    color: "transparent"
                    border.width: 1
                    border.color: Colors.outline
                }
            }

            // Built with the first suggestions, then kept.
            Loader {
                id: suggestionList
                readonly property bool shown: root.page.showsSuggestions
                property bool needed: false
                Layout.fillWidth: true
                Layout.maximumWidth: 680
                Layout.alignment: Qt.AlignHCenter
                visible: shown
                onShownChanged: suggestionList.needed = suggestionList.needed || suggestionList.shown
                active: suggestionList.needed || suggestionList.shown
                Component.onCompleted: setSource("SuggestionList.qml", {
                    suggestions: Qt.binding(() => root.page.suggestions),
                    selectedIndex: Qt.binding(() => root.page.selectedSuggestionIndex)
                })

                Connections {
                    target: suggestionList.item
                    function onChosen(text) {
                        root.model.session.chooseSuggestion(text);
                    }
                }
            }

            // Built when there are recent queries to show, then kept.
            Loader {
                id: recentQueries
                readonly property bool shown: root.page.showsRecentQueries
                property bool needed: false
                Layout.fillWidth: true
                Layout.maximumWidth: 680
                Layout.alignment: Qt.AlignHCenter
                visible: shown
                onShownChanged: recentQueries.needed = recentQueries.needed || recentQueries.shown
                active: recentQueries.needed || recentQueries.shown
                Component.onCompleted: setSource("RecentQueries.qml", {
                    queries: Qt.binding(() => root.page.recentQueries)
                })

                Connections {
                    target: recentQueries.item
                    function onChosen(text) {
                        root.model.session.searchRecentQuery(text);
                    }
                    function onCleared() {
                        root.model.session.clearRecentQueries();
                    }
                }
            }
        }
    }
}
