import QtQuick
import Qv.Kit

// A row's add action in the rail: a plus on a small round button, its help text a tooltip
// only (it sets no accessible name of its own).
RailRoundButton {
    id: root
    symbol: "plus"

    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (root.enabled) root.clicked()
}
