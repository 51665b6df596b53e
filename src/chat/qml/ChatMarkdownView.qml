import QtQuick
import Qv.Kit
import Qv.Chat

// An answer or a skill text drawn from its Markdown: runs of text blocks as one selectable
// text each, code blocks and media cards between them, 8 apart. Only the segments near the
// part in sight are made (all of them when the whole view is in sight), so a long answer
// costs a screenful to draw and a delta only its last segment. Rows keep their identity by
// position, so a code block keeps its "Copied" state and a text its selection while the
// answer streams in.
Item {
    id: root
    objectName: "chatMarkdownView"
    property string text
    // Replaces the primary text colour of paragraphs and list items when set.
    property color textColor: "transparent"
    property ThemePalette theme: Theme.palette
    property ChatMediaActions actions: ChatMediaActions
    // The part of the view the user can see, in its own coordinates (infinite: all of it);
    // segments far from it are not made and a large block draws only its lines there.
    property real viewportTop: 0
    property real viewportHeight: Infinity
    readonly property alias segments: segments
    readonly property alias layout: layout
    // Segments above the part in sight changed height by `delta` (their estimate was replaced
    // by what they measure): an owner that scrolls moves by as much to keep its place.
    signal shifted(real delta)

    implicitWidth: 320
    implicitHeight: layout.contentHeight

    ChatMarkdownModel {
        id: segments
        text: root.text
        textColor: root.textColor.a > 0 ? root.textColor : "transparent"
        primaryColor: root.theme.textPrimary
        secondaryColor: root.theme.textSecondary
        strokeColor: root.theme.blockStroke
        separatorColor: root.theme.separator
        linkColor: root.theme.accent
        fontFamily: Theme.systemFontFamily
        monospaceFamily: Theme.monospaceFontFamily
    }
    FontMetrics {
        id: textMetrics
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(13)
    }
    FontMetrics {
        id: codeMetrics
        font.family: Theme.monospaceFontFamily
        font.pointSize: Theme.fontPointSize(11.5)
    }
    ChatMarkdownLayout {
        id: layout
        source: segments
        width: root.width
        spacing: 8
        viewportTop: root.viewportTop
        viewportHeight: root.viewportHeight
        textLineHeight: textMetrics.lineSpacing
        textCharWidth: textMetrics.averageCharacterWidth
        codeLineHeight: codeMetrics.lineSpacing
        codeCharWidth: codeMetrics.averageCharacterWidth
        onShifted: delta => root.shifted(delta)
    }

    Repeater {
        model: layout
        delegate: Item {
            id: segment
            // The segment's row in `segments`.
            required property int segmentRow
            required property real segmentTop
            required property string kind
            required property var revision
            required property string language
            required property string code
            required property url mediaUrl
            required property string mediaKind
            required property string mediaTitle
            required property bool mediaRemote
            required property string accessibleText
            required property string size

            y: segmentTop
            width: root.width
            implicitHeight: loader.item ? loader.item.implicitHeight : 0
            height: implicitHeight
            onImplicitHeightChanged: layout.setMeasuredHeight(segment.segmentRow, implicitHeight)
            Component.onCompleted: layout.setMeasuredHeight(segment.segmentRow, implicitHeight)

            Loader {
                id: loader
                width: parent.width
                sourceComponent: segment.kind === "text" ? textComponent
                               : segment.kind === "code" ? codeComponent
                               : segment.kind === "large" ? largeComponent : mediaComponent
            }

            Component {
                id: textComponent
                // A loader asks its item how wide it would be unwrapped, which costs a text
                // two more layouts; this holder has no such width to work out.
                Item {
                    width: segment.width
                    implicitHeight: textRun.implicitHeight
                    TextEdit {
                        id: textRun
                        objectName: "markdownText"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        persistentSelection: false
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        color: root.theme.textPrimary
                        selectionColor: root.theme.selectedFill
                        selectedTextColor: root.theme.textPrimary
                        font.family: Theme.systemFontFamily
                        font.pointSize: Theme.fontPointSize(13)
                        property var revision: segment.revision
                        property var decorations: []
                        // Written once the item is complete and as wide as it will be, so a
                        // new segment's text is laid out once.
                        property bool complete: false
                        function refresh() {
                            segments.render(textDocument, segment.segmentRow)
                            decorations = segments.decorations(textDocument)
                        }
                        onRevisionChanged: if (complete) refresh()
                        Component.onCompleted: {
                            complete = true
                            refresh()
                        }
                        onContentHeightChanged: decorations = segments.decorations(textDocument)
                        // Quote bars and rule lines, where the document left room for them.
                        Repeater {
                            model: textRun.decorations
                            delegate: Rectangle {
                                required property var modelData
                                x: modelData.x
                                y: modelData.y
                                width: modelData.kind === "quote" ? 2 : textRun.width
                                height: modelData.height
                                radius: modelData.kind === "quote" ? 1 : 0
                                color: modelData.kind === "quote" ? root.theme.blockStroke : root.theme.separator
                            }
                        }
                        onLinkActivated: (link) => root.actions.open(link)
                        HoverHandler {
                            cursorShape: textRun.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                        }
                    }
                }
            }
            Component {
                id: codeComponent
                CodeBlockView {
                    width: segment.width
                    language: segment.language
                    code: segment.code
                    theme: root.theme
                }
            }
            Component {
                id: largeComponent
                LargeTextBlockView {
                    width: segment.width
                    language: segment.language
                    text: segment.code
                    size: segment.size
                    viewportTop: root.viewportTop - segment.y
                    viewportHeight: root.viewportHeight
                    theme: root.theme
                }
            }
            Component {
                id: mediaComponent
                ChatMediaCard {
                    width: segment.width
                    url: segment.mediaUrl
                    kind: segment.mediaKind
                    title: segment.mediaTitle
                    accessibleText: segment.accessibleText
                    theme: root.theme
                    actions: root.actions
                }
            }
        }
    }
}
