import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit

// The box that narrows the Plugins page as the user types. It owns no text: it shows the
// page's query and hands every edit back through `textEdited`, clearing included.
Rectangle {
    id: root
    objectName: "pluginSearchField"
    property string text
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool focused: field.activeFocus
    readonly property alias input: field
    signal textEdited(string text)

    readonly property var spring: Kit.SpringMotion.parameters(0.14, 0.85)

    implicitHeight: 30
    radius: 6
    color: root.theme.blockFill
    border.width: 1
    border.color: root.focused ? root.theme.panelStroke : root.theme.blockStroke
    antialiasing: true
    Accessible.role: Accessible.Grouping
    Accessible.name: "Search plugins"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8

        Kit.SymbolIcon {
            Layout.preferredWidth: 11
            Layout.preferredHeight: 11
            name: "magnifyingglass"
            color: root.theme.textFaint
            lineWidth: 2.6
        }
        Controls.TextField {
            id: field
            objectName: "pluginSearchInput"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            background: null
            padding: 0
            text: root.text
            placeholderText: "Search plugins"
            placeholderTextColor: root.theme.textFaint
            color: root.theme.textPrimary
            selectionColor: root.theme.accent
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextEdited: root.textEdited(text)
            Keys.onEscapePressed: (event) => {
                if (field.text.length > 0)
                    root.textEdited("")
                event.accepted = true
            }
        }
        Item {
            id: clear
            objectName: "pluginSearchClear"
            readonly property bool shown: root.text.length > 0
            visible: opacity > 0.01
            opacity: shown ? 1 : 0
            Behavior on opacity {
                enabled: !Kit.Theme.reduceMotion
                SpringAnimation {
                    spring: root.spring.spring
                    damping: root.spring.damping
                    mass: root.spring.mass
                    epsilon: 0.01
                }
            }
            Layout.preferredWidth: 11
            Layout.preferredHeight: 19
            Accessible.role: Accessible.Button
            Accessible.name: "Clear search"
            Kit.SymbolIcon {
                anchors.centerIn: parent
                width: 11
                height: 11
                name: "xmark.circle.fill"
                color: root.theme.textFaint
            }
            Kit.ClickablePointer {
                id: clearPointer
                clickable: true
                hovered: clearArea.containsMouse
            }
            MouseArea {
                id: clearArea
                anchors.fill: parent
                enabled: clear.shown
                hoverEnabled: true
                cursorShape: clearPointer.cursorShape
                // Clearing leaves focus where it was.
                onClicked: root.textEdited("")
            }
        }
    }
}
