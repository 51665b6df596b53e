import QtQuick
import Qv.Kit

// A row's inline action in the rail (archive a chat, say): a symbol on a small round button.
// The help text is both its tooltip and its accessible name.
RailRoundButton {
    id: root
    property string systemName
    symbol: systemName

    Accessible.role: Accessible.Button
    Accessible.name: root.help
    Accessible.onPressAction: if (root.enabled) root.clicked()
}
