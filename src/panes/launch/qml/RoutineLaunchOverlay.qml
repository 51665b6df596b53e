import QtQuick
import Qv.Kit as Kit

// The short start-up cover of the performance flavour: the mark and one caption line on the
// window's background. Its timing lives in the model; it takes no input, so the window
// beneath can be used while it fades.
Item {
    id: root
    required property var model
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The brand mark; left empty when the resource is missing, and only the caption shows.
    property url logoSource: ""
    signal finished()

    objectName: "performance.splash"
    z: 10
    enabled: false
    Accessible.ignored: true
    opacity: model.leaving ? 0 : 1
    Behavior on opacity {
        NumberAnimation { duration: 200; easing.type: Kit.Theme.reduceMotion ? Easing.Linear : Easing.OutCubic }
    }

    Component.onCompleted: model.appear()
    Component.onDestruction: model.cancelDismissal()
    Connections {
        target: root.model
        function onCoverFinished() { root.finished() }
    }

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
        opacity: 0.96
    }
    Column {
        anchors.centerIn: parent
        spacing: 14
        Image {
            objectName: "coverLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: status === Image.Ready
            source: root.logoSource
            width: 96; height: 96
            sourceSize: Qt.size(192, 192)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: caption.implicitWidth
            height: caption.implicitHeight
            // Old and new caption cross-fade.
            Text {
                id: caption
                objectName: "coverCaption"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.model.captionText
                color: root.theme.textFaint
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
                font.weight: Font.Medium
                font.letterSpacing: 1.5
                Behavior on text {
                    SequentialAnimation {
                        NumberAnimation { target: caption; property: "opacity"; to: 0; duration: 90 }
                        PropertyAction {}
                        NumberAnimation { target: caption; property: "opacity"; to: 1; duration: 90 }
                    }
                }
            }
        }
    }
}
