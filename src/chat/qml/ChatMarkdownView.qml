import QtQuick
import Qv.Kit
import Qv.Chat

// An answer or a skill text drawn from its Markdown: runs of text blocks as one selectable
// text each, code blocks and media cards between them, 8 apart. Rows keep their identity by
// position, so a code block keeps its "Copied" state and a text its selection while the
// answer streams in.
Column {
    id: root
    objectName: "chatMarkdownView"
    property string text
    // Replaces the primary text colour of paragraphs and list items when set.
    property color textColor: "transparent"
    property ThemePalette theme: Theme.palette
    property ChatMediaActions actions: ChatMediaActions
    // The part of the view the user can see, in its own coordinates (infinite: all of it);
    // a large block draws only its lines there.
    property real viewportTop: 0
    property real viewportHeight: Infinity
    readonly property alias segments: segments

    spacing: 8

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

    Repeater {
        model: segments
        delegate: Item {
            id: segment
            required property int index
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

            width: root.width
            implicitHeight: loader.item ? loader.item.implicitHeight : 0
            height: implicitHeight

            Loader {
                id: loader
                width: parent.width
                sourceComponent: segment.kind === "text" ? textComponent
                               : segment.kind === "code" ? codeComponent
                               : segment.kind === "large" ? largeComponent : mediaComponent
            }

            Component {
                id: textComponent
                TextEdit {
                    id: textRun
                    objectName: "markdownText"
                    width: segment.width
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
                    function refresh() {
                        segments.render(textDocument, segment.index)
                        decorations = segments.decorations(textDocument)
                    }
                    onRevisionChanged: refresh()
                    Component.onCompleted: refresh()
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
