import QtQuick
import Qv.Kit
import Qv.Chat

// A block too long to lay out as Markdown (a pasted log, a whole file): a header with its
// label, its size and a copy button that copies it whole, above the text in the monospaced
// font, cut into lines as wide as the block. Only the lines in sight (and a screen's worth
// around them) are drawn, so its length costs nothing to show or scroll.
Item {
    id: root
    objectName: "largeTextBlock"
    property string language: "text"
    property string text
    property string size
    // The part of the block the user can see, in its own coordinates: from `viewportTop`,
    // `viewportHeight` tall (infinite: all of it).
    property real viewportTop: 0
    property real viewportHeight: Infinity
    property ThemePalette theme: Theme.palette
    property alias copyState: copyState
    readonly property bool hovering: hover.hovered
    readonly property alias pager: pager
    readonly property real lineHeight: Math.ceil(metrics.lineSpacing) + 2
    readonly property int firstLine: Math.max(0, Math.floor((viewportTop - body.y - 10) / lineHeight) - overscan)
    readonly property int shownLines: viewportHeight === Infinity ? -1 : Math.ceil(viewportHeight / lineHeight) + 2 * overscan
    readonly property int overscan: 40

    implicitWidth: 320
    implicitHeight: header.height + body.height

    CodeCopyState { id: copyState }
    HoverHandler { id: hover }
    FontMetrics {
        id: metrics
        font: page.font
    }
    LargeTextPager {
        id: pager
        text: root.text
        columns: Math.max(1, Math.floor((root.width - 24) / Math.max(1, metrics.advanceWidth("M"))))
    }

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: root.theme.blockFill
    }
    CodeBlockHeader {
        id: header
        objectName: "largeTextHeader"
        width: parent.width
        label: (root.language.length > 0 ? root.language : "text") + " · " + root.size
        shown: root.hovering
        copyState: copyState
        theme: root.theme
        onCopyClicked: copyState.copy(root.text)
    }
    Item {
        id: body
        anchors.top: header.bottom
        width: parent.width
        height: pager.lineCount * root.lineHeight + 20
        clip: true
        Text {
            id: page
            objectName: "largeTextPage"
            x: 12
            y: 10 + root.firstLine * root.lineHeight
            width: parent.width - 24
            text: { pager.revision; return pager.lines(root.firstLine, root.shownLines) }
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: root.lineHeight
            color: root.theme.textPrimary
            font.family: Theme.monospaceFontFamily
            font.pointSize: Theme.fontPointSize(11.5)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: "transparent"
        border.width: 1
        border.color: root.theme.blockStroke
    }
}
