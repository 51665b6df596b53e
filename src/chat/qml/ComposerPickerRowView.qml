import QtQuick
import Qv.Kit
import Qv.Chat

// The composer footer's pickers for one style: tool, model, model options (or the effort
// picker), a divider, run mode and the plan toggle, each only where the composer's rules
// show it. Panels open beside `panelBoundary`, the composer card.
Row {
    id: root
    objectName: "composerPickerRow"
    required property ComposerViewModel composer
    property string style: "full"
    property Item panelBoundary: null
    property ThemePalette theme: Theme.palette
    readonly property ComposerPickerBar bar: pickers

    height: 28
    spacing: 4

    ComposerPickerBar {
        id: pickers
        composer: root.composer
        style: root.style
    }

    ChatSelectMenu {
        objectName: "providerPicker"
        visible: pickers.showsProvider
        menu: pickers.providerMenu
        theme: root.theme
        panelBoundary: root.panelBoundary
    }
    ChatSelectMenu {
        objectName: "modelPicker"
        visible: pickers.showsModel
        menu: pickers.modelMenu
        theme: root.theme
        panelBoundary: root.panelBoundary
    }
    ChatSelectMenu {
        objectName: "traitsPicker"
        visible: pickers.showsTraits
        menu: pickers.traitsMenu
        theme: root.theme
        panelBoundary: root.panelBoundary
    }
    ChatEffortPickerView {
        objectName: "effortPicker"
        visible: pickers.showsEffort
        option: pickers.effortOption
        iconOnly: pickers.iconOnly
        accessibilityName: "Reasoning effort"
        theme: root.theme
        panelBoundary: root.panelBoundary
    }
    PickerDivider {
        anchors.verticalCenter: parent.verticalCenter
        visible: pickers.showsDivider
        theme: root.theme
    }
    ChatSelectMenu {
        objectName: "modePicker"
        visible: pickers.showsMode
        menu: pickers.modeMenu
        theme: root.theme
        panelBoundary: root.panelBoundary
    }
    PlanToggle {
        visible: pickers.showsPlan
        isOn: pickers.planOn
        iconOnly: pickers.iconOnly
        theme: root.theme
        onClicked: pickers.togglePlan()
    }
}
