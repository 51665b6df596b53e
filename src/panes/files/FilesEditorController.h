#pragma once

#include "panes/files/FilesCaret.h"
#include "panes/files/FilesCodeEditing.h"
#include "panes/files/FilesFindModel.h"
#include "panes/files/FilesLineIndex.h"
#include "panes/files/FilesSyntaxTheme.h"
#include "panes/files/FilesSyntaxToken.h"
#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQuickTextDocument;
class QTextDocument;

namespace qv {

class FilesSyntaxHighlighter;

// The coordinator behind a files pane's code editor: it keeps the editor's TextEdit and the
// document's `text` in step, applies the colours, indentation and soft wrap it is given,
// colours the visible part of the text from the tokens of the whole text, answers the
// editor's own keys (Tab, Shift-Tab, Return and the find chords) and reports the caret.
//
// Text flows both ways without echoes: a new `text` from outside replaces the editor's
// content while `applyingModel` is set, so it never comes back through `textEdited`; a change
// typed in the editor is sent once through `textEdited`. An update with the same text leaves
// the editor (and its selection) alone.
//
// Tokenizing the whole text is coalesced to once per turn of the event loop, however many
// changes the turn saw; it stays on this thread, since a text at the tokenizer's size limit
// takes well under a frame (bench_files_syntax). The caret goes out by a queued call, never
// inside the change that moved it.
class FilesEditorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double gutterFontSize READ gutterFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool indentTabs READ indentTabs WRITE setIndentTabs NOTIFY indentChanged)
    Q_PROPERTY(int indentWidth READ indentWidth WRITE setIndentWidth NOTIFY indentChanged)
    Q_PROPERTY(qv::ThemePalette* palette READ palette WRITE setPalette NOTIFY paletteChanged)
    Q_PROPERTY(bool wrapsLines READ wrapsLines WRITE setWrapsLines NOTIFY wrapsLinesChanged)
    Q_PROPERTY(double viewportY READ viewportY WRITE setViewportY NOTIFY viewportChanged)
    Q_PROPERTY(double viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportChanged)
    Q_PROPERTY(QColor plainColor READ plainColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor currentLineFill READ currentLineFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor gutterNumberColor READ gutterNumberColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor gutterActiveNumberColor READ gutterActiveNumberColor NOTIFY colorsChanged)
    Q_PROPERTY(bool bandVisible READ bandVisible NOTIFY bandChanged)
    Q_PROPERTY(double bandY READ bandY NOTIFY bandChanged)
    Q_PROPERTY(double bandHeight READ bandHeight NOTIFY bandChanged)
    Q_PROPERTY(int currentLine READ currentLine NOTIFY currentLineChanged)
    Q_PROPERTY(int caretLine READ caretLine NOTIFY caretChanged)
    Q_PROPERTY(int caretColumn READ caretColumn NOTIFY caretChanged)
    Q_PROPERTY(int selectionLength READ selectionLength NOTIFY caretChanged)
    Q_PROPERTY(QObject* find READ findModel CONSTANT)
    // While a large text is still going into the editor, slice by slice; the editor takes no
    // edits until it is all in.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
public:
    // A text longer than this goes into the editor in slices, so the first lines show at once
    // and no turn of the event loop holds the window for longer than a slice.
    static constexpr qsizetype kWholeTextLimit = 65'536;
    // What one slice may take of the GUI thread.
    static constexpr qint64 kSliceBudgetNs = 6'000'000;

    explicit FilesEditorController(QObject* parent = nullptr);
    ~FilesEditorController() override;

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);
    QString text() const { return m_text; }
    void setText(const QString& text);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    // The editor's size less 1.5 points, at least 9.
    double gutterFontSize() const { return std::max(m_fontSize - 1.5, 9.0); }
    QString language() const;
    void setLanguage(const QString& raw);
    FilesLanguage languageValue() const { return m_language; }
    bool indentTabs() const { return m_indent.kind == FilesIndent::Kind::tabs; }
    void setIndentTabs(bool tabs);
    int indentWidth() const { return m_indent.width; }
    void setIndentWidth(int width);
    FilesIndent indent() const { return m_indent; }
    ThemePalette* palette() const { return m_palette; }
    void setPalette(ThemePalette* palette);
    bool wrapsLines() const { return m_wraps; }
    void setWrapsLines(bool wraps);
    double viewportY() const { return m_viewportY; }
    void setViewportY(double y);
    double viewportHeight() const { return m_viewportHeight; }
    void setViewportHeight(double height);

    QColor plainColor() const { return m_plainColor; }
    QColor selectionColor() const { return m_selectionColor; }
    QColor currentLineFill() const { return m_currentLineFill; }
    QColor gutterNumberColor() const { return m_gutterNumber; }
    QColor gutterActiveNumberColor() const { return m_gutterActiveNumber; }
    bool bandVisible() const { return m_bandVisible; }
    double bandY() const { return m_bandY; }
    double bandHeight() const { return m_bandHeight; }
    int currentLine() const { return m_currentLine; }
    int caretLine() const { return m_caret.line; }
    int caretColumn() const { return m_caret.column; }
    int selectionLength() const { return m_caret.selectionLength; }
    FilesCaret caret() const { return m_caret; }
    FilesFindModel* findModel() const { return m_find; }
    bool isLoading() const { return !m_pendingEditorText.isEmpty(); }

    QTextDocument* document() const;
    // The editor's own padding above the text, where the document's y = 0 sits.
    double textTop() const;
    // Up to date with the text.
    const FilesLineIndex& lineIndex();
    const std::vector<FilesSyntaxToken>& tokens() const { return m_tokens; }
    // The part of the text the colours cover: what is visible, 4,000 units more either side.
    FilesTextRange colouredRange() const;
    FilesTextRange selection() const;

    // The editor's own keys; true when the key was taken. `modifiers` are Qt's.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // The find chords alone, for the find bar's field.
    Q_INVOKABLE bool handleFindChord(int key, int modifiers);
    // Selects a 1-based line with its break and gives the editor the keyboard focus.
    Q_INVOKABLE void selectLine(int line);

signals:
    void editorChanged();
    void textChanged();
    // A change made in the editor, once per change, for the document's binding.
    void textEdited(const QString& text);
    void editableChanged();
    void fontSizeChanged();
    void languageChanged();
    void indentChanged();
    void paletteChanged();
    void wrapsLinesChanged();
    void viewportChanged();
    void colorsChanged();
    void bandChanged();
    void currentLineChanged();
    void caretChanged();
    // The gutter has something new to draw.
    void gutterChanged();
    // Tokens of the current text have landed and the visible range is coloured with them.
    void highlighted();
    void loadingChanged();

private slots:
    void onSelectionChangedSlot();
    void onGeometryChangedSlot();

private:
    void attachDocument();
    void onDocumentChanged();
    void putTextIntoEditor(const QString& text);
    void loadNextSlice();
    void markTextStale();
    void scheduleRefresh();
    void refresh();
    void applyChrome();
    // Colours the visible range again, or only the blocks that have scrolled into it.
    void recolor(bool onlyEnteringBlocks = false);
    void updateBand();
    void publishCaret();
    void applyEdit(const FilesCodeEdit& edit);
    void select(FilesTextRange range);

    QPointer<QQuickItem> m_editor;
    QPointer<QQuickTextDocument> m_quickDocument;
    FilesSyntaxHighlighter* m_highlighter = nullptr;
    FilesFindModel* m_find;
    QString m_text;
    bool m_applyingModel = false;
    // The editor's form of the text not yet in the editor, from `m_pendingFrom` on.
    QString m_pendingEditorText;
    qsizetype m_pendingFrom = 0;
    qsizetype m_sliceSize = 16'384;
    int m_loadGeneration = 0;
    bool m_colouring = false;
    bool m_editable = true;
    double m_fontSize = 12;
    FilesLanguage m_language = FilesLanguage::plain;
    FilesIndent m_indent = FilesIndent::spaces(4);
    QPointer<ThemePalette> m_palette;
    bool m_wraps = false;
    double m_viewportY = 0;
    double m_viewportHeight = 0;

    std::vector<FilesSyntaxToken> m_tokens;
    FilesSyntaxTheme m_theme;
    std::optional<CodeChrome> m_appliedChrome;
    std::optional<QColor> m_appliedAccent;
    bool m_textIsStale = true;
    bool m_refreshPending = false;
    FilesLineIndex m_lineIndex;
    bool m_lineIndexIsStale = true;

    QColor m_plainColor;
    QColor m_selectionColor;
    QColor m_currentLineFill;
    QColor m_gutterNumber;
    QColor m_gutterActiveNumber;
    bool m_bandVisible = false;
    double m_bandY = 0;
    double m_bandHeight = 0;
    int m_currentLine = 1;
    FilesCaret m_caret;
};

} // namespace qv
