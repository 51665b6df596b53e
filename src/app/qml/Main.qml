import QtQuick
import QtQuick.Window
import Qv.App

Window {
    id: window
    width: 1320
    height: 820
    visible: true
    title: AppInfo.windowTitle
    color: "#0A0A0A"
}
