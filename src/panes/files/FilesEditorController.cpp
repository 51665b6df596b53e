/*
 * Drives a text editor item from a model text: puts the text in, takes the user's edits back out,
 * and works out the colouring, current-line band, caret and key handling around it. m_text holds
 * the whole text even while a large one is still entering the document in slices. A change marks
 * the tokens and line index stale; one queued refresh then tokenizes and recolours near the
 * viewport, while the line index is rebuilt when next asked for. m_applyingModel and m_colouring
 * mark the controller's own changes, so that they do not come back as user edits.
 */
#include "panes/files/FilesEditorController.h"

#include "panes/files/FilesSyntaxHighlighter.h"
#include "ui/kit/KeyChords.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeySequence>
#include <QQuickTextDocument>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QElapsedTimer>
#include <QTextCursor>

#include <functional>

namespace qv {

namespace {

// Characters coloured beyond each end of the visible text, so a short scroll lands on text that
// already has its colours.
constexpr qsizetype kColourMargin = 4000;

QColor toColor(RGB8 c)
{
    return QColor(c.r, c.g, c.b);
}

bool matchesChord(KeyChordID id, QKeyCombination pressed)
{
    const QKeySequence sequence(QString::fromLatin1(KeyChords::chord(id).sequence), QKeySequence::PortableText);
    // A chord of several strokes never matches, since one key press can only equal a sequence of
    // length one.
    return sequence.count() == 1 && sequence[0] == pressed;
}

} // namespace

FilesEditorController::FilesEditorController(QObject* parent)
    : QObject(parent), m_find(new FilesFindModel(this)), m_theme(FilesSyntaxTheme::fromChrome(CodeChrome::dark()))
{
    connect(m_find, &FilesFindModel::matchFound, this,
            [this](qsizetype location, qsizetype length) { select({location, length}); });
    applyChrome();
}

FilesEditorController::~FilesEditorController() = default;

void FilesEditorController::setEditor(QQuickItem* editor)
{
    if (editor == m_editor)
        return;
    // Without this the old item would go on reporting its selection and size here after being
    // replaced.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (m_editor) {
        // The selection and caret signals belong to the concrete item, not to QQuickItem, so they
        // are connected by name.
        for (const char* signal : {SIGNAL(selectionStartChanged()), SIGNAL(selectionEndChanged()),
                                   SIGNAL(cursorPositionChanged())})
            connect(m_editor, signal, this, SLOT(onSelectionChangedSlot()));
        for (const char* signal : {SIGNAL(contentSizeChanged()), SIGNAL(widthChanged())})
            connect(m_editor, signal, this, SLOT(onGeometryChangedSlot()));
    }
    attachDocument();
    emit editorChanged();
}

QTextDocument* FilesEditorController::document() const
{
    return m_quickDocument ? m_quickDocument->textDocument() : nullptr;
}

double FilesEditorController::textTop() const
{
    return m_editor ? m_editor->property("topPadding").toDouble() : 0.0;
}

void FilesEditorController::attachDocument()
{
    delete m_highlighter;
    m_highlighter = nullptr;
    m_quickDocument = m_editor ? m_editor->property("textDocument").value<QQuickTextDocument*>() : nullptr;
    QTextDocument* doc = document();
    if (!doc)
        return;
    connect(doc, &QTextDocument::contentsChanged, this, &FilesEditorController::onDocumentChanged);
    m_highlighter = new FilesSyntaxHighlighter(doc);
    // The bound text goes in with the caret at the start.
    m_applyingModel = true;
    // While the flag is up, the document and selection signals raised by the insertion are
    // ignored; otherwise they would be taken for the user's work.
    putTextIntoEditor(m_text);
    select({0, 0});
    m_applyingModel = false;
    markTextStale();
    scheduleRefresh();
}

namespace {

// Where a slice of `text` from `from` of about `size` units ends: just after a line break, so
// no slice splits a line (nor a surrogate pair), or at the end.
qsizetype sliceEnd(const QString& text, qsizetype from, qsizetype size)
{
    if (from + size >= text.size())
        return text.size();
    // With "abc\ndefgh\nij" and a size of 5, the first search starts at 5, finds the break at 9
    // and ends the slice at 10; the next slice would pass the end and stops at 12. A line longer
    // than the size still goes in whole.
    const qsizetype breakAt = text.indexOf(u'\n', from + size);
    return breakAt < 0 ? text.size() : breakAt + 1;
}

} // namespace

// Replaces the editor's content, abandoning any load in progress. Both callers return early when
// there is no document, which is why m_editor is used unchecked here.
void FilesEditorController::putTextIntoEditor(const QString& text)
{
    QTextDocument* doc = document();
    // Read before the pending text is reset, so loadingChanged is emitted only when the state
    // differs between start and end, not when one large text replaces another.
    const bool wasLoading = isLoading();
    // Slice calls already queued for an earlier text carry the old number and do nothing when they
    // run.
    ++m_loadGeneration;
    m_pendingEditorText.clear();
    m_pendingFrom = 0;
    const QString editorText = doc ? FilesCodeEditing::editorText(*doc, text) : text;
    if (!doc || editorText.size() <= kWholeTextLimit) {
        m_editor->setProperty("text", editorText);
    } else {
        // The first lines at once, the rest a slice per turn.
        const qsizetype first = sliceEnd(editorText, 0, kWholeTextLimit / 2);
        m_editor->setProperty("text", editorText.left(first));
        // The whole text is kept, not just the rest; m_pendingFrom is the offset in it of the
        // first unit not yet inserted.
        m_pendingEditorText = editorText;
        m_pendingFrom = first;
        // Off until the last slice is in, so the slices never become steps the user could undo.
        doc->setUndoRedoEnabled(false);
        QMetaObject::invokeMethod(this, [this, generation = m_loadGeneration] {
            if (generation == m_loadGeneration)
                loadNextSlice();
        }, Qt::QueuedConnection);
    }
    // The document keeps no earlier text to undo back to.
    if (doc && !isLoading()) {
        doc->setUndoRedoEnabled(true);
        doc->clearUndoRedoStacks();
    }
    if (wasLoading != isLoading()) {
        emit loadingChanged();
        // The editor turned read-only just now, which sends its caret to the end, where every
        // slice going in would carry it along: it waits at the start instead.
        if (isLoading())
            select({0, 0});
    }
}

void FilesEditorController::loadNextSlice()
{
    QTextDocument* doc = document();
    if (!doc || !isLoading())
        return;
    QElapsedTimer spent;
    spent.start();
    {
        const QScopedValueRollback applying(m_applyingModel, true);
        // A cursor of its own, so appending does not go through the editor's selection.
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        // Slices sized to what the last ones cost, so each turn stays within the budget
        // whatever the lines are like.
        while (m_pendingFrom < m_pendingEditorText.size()) {
            QElapsedTimer one;
            one.start();
            const qsizetype to = sliceEnd(m_pendingEditorText, m_pendingFrom, m_sliceSize);
            end.insertText(m_pendingEditorText.mid(m_pendingFrom, to - m_pendingFrom));
            const qint64 took = std::max<qint64>(one.nsecsElapsed(), 1);
            // Aims each slice at half the budget: 8,000 units that took the full budget give 4,000
            // next, and 8,000 that took a quarter of it give 16,000. The floor of one nanosecond
            // above prevents a division by zero, and the clamp keeps one odd measurement from
            // making slices tiny or huge.
            m_sliceSize = std::clamp<qsizetype>(qsizetype(double(to - m_pendingFrom) * (kSliceBudgetNs / 2) / took),
                                                1'024, 262'144);
            m_pendingFrom = to;
            // Stops when another slice as costly as this one would overrun. The test comes after
            // the insertion, so each turn makes progress even if a single slice exceeds the
            // budget.
            if (spent.nsecsElapsed() + took > kSliceBudgetNs)
                break;
        }
    }
    if (m_pendingFrom < m_pendingEditorText.size()) {
        // A zero timer, not a queued call, so input and frames go between slices.
        QTimer::singleShot(0, this, [this, generation = m_loadGeneration] {
            if (generation == m_loadGeneration)
                loadNextSlice();
        });
    } else {
        m_pendingEditorText.clear();
        m_pendingFrom = 0;
        doc->setUndoRedoEnabled(true);
        doc->clearUndoRedoStacks();
        // Taking edits again sends the editor's caret to the end: it stays where it was.
        const FilesTextRange caret = selection();
        emit loadingChanged();
        select(caret);
    }
    updateBand();
    emit gutterChanged();
}

void FilesEditorController::setText(const QString& text)
{
    // Also ends the round trip of an edit: when the bound model hands back the text it was just
    // told of, nothing is replaced, and the caret and undo history survive.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    // The text is kept all the same; attachDocument puts it in once an editor arrives.
    if (!document())
        return;
    m_applyingModel = true;
    putTextIntoEditor(text);
    m_applyingModel = false;
    markTextStale();
    scheduleRefresh();
    // The selection signals were ignored during the insertion, so the caret and the find model's
    // text have to be brought up to date here.
    publishCaret();
}

void FilesEditorController::onDocumentChanged()
{
    QTextDocument* doc = document();
    // Colouring announces a change of the document too, though its text stays as it was;
    // and while a large text is still going in, the document holds only its first part
    // (the user cannot edit it then), which must never stand for the text.
    if (m_applyingModel || m_colouring || isLoading() || !doc)
        return;
    QString current = FilesCodeEditing::text(*doc);
    if (current == m_text)
        return;
    m_text = std::move(current);
    emit textChanged();
    // Only changes that came from the document reach this point, so a listener can tell an edit
    // from a text set by the model, which emits textChanged alone.
    emit textEdited(m_text);
    markTextStale();
    scheduleRefresh();
    publishCaret();
}

void FilesEditorController::onSelectionChangedSlot()
{
    if (m_applyingModel)
        return;
    updateBand();
    publishCaret();
}

void FilesEditorController::onGeometryChangedSlot()
{
    updateBand();
    emit gutterChanged();
}

// Only marks: the tokens wait for refresh(), which the caller must schedule, and the line index
// for the next lineIndex() call.
void FilesEditorController::markTextStale()
{
    m_textIsStale = true;
    m_lineIndexIsStale = true;
    emit gutterChanged();
}

void FilesEditorController::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &FilesEditorController::refresh, Qt::QueuedConnection);
}

void FilesEditorController::refresh()
{
    // Cleared first, so a change made by a listener during this refresh can queue another.
    m_refreshPending = false;
    // Changes of font size or wrapping get here with the text still fresh: the tokens are kept and
    // only the coloured range is worked out again.
    if (m_textIsStale) {
        // The whole text, at most once per turn however many changes it saw. Texts over the
        // tokenizer's limit get no tokens and stay plain.
        m_textIsStale = false;
        m_tokens = FilesSyntaxToken::tokenize(m_text, m_language);
    }
    if (m_highlighter) {
        recolor();
        emit highlighted();
    }
    updateBand();
    emit gutterChanged();
}

// With onlyEnteringBlocks the highlighter is given a new range but no tokens or theme, so that
// form suits scrolling and resizing; after a change of text, language or theme the full form is
// needed.
void FilesEditorController::recolor(bool onlyEnteringBlocks)
{
    const FilesTextRange range = colouredRange();
    const QScopedValueRollback colouring(m_colouring, true);
    if (onlyEnteringBlocks)
        m_highlighter->moveRange(range);
    else
        m_highlighter->recolor(&m_tokens, m_theme, range);
}

FilesTextRange FilesEditorController::colouredRange() const
{
    QTextDocument* doc = document();
    if (!doc || m_text.isEmpty())
        return {};
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // The viewport is measured in the editor's coordinates and the layout starts below the top
    // padding, hence the subtraction.
    const double top = std::max(0.0, m_viewportY - textTop());
    const double bottom = top + std::max(m_viewportHeight, 0.0);
    const qsizetype first = std::max(0, layout->hitTest(QPointF(0, top), Qt::FuzzyHit));
    // The huge x lands past the right edge, so the hit is the end of the last visible line rather
    // than its start.
    const qsizetype last = std::max<qsizetype>(first, layout->hitTest(QPointF(1e9, bottom), Qt::FuzzyHit));
    const qsizetype from = std::max<qsizetype>(0, first - kColourMargin);
    // Hits at 10,000 and 12,500 in a text of 14,000 give 6,000 to 14,000: the margin is cut off at
    // the text's end, as it is at zero above.
    const qsizetype to = std::min<qsizetype>(m_text.size(), last + kColourMargin);
    return {from, to - from};
}

FilesTextRange FilesEditorController::selection() const
{
    if (!m_editor)
        return {};
    const qsizetype start = m_editor->property("selectionStart").toInt();
    const qsizetype end = m_editor->property("selectionEnd").toInt();
    // With nothing selected both positions are the caret's, so an empty range still tells where
    // the caret is; updateBand and publishCaret rely on that.
    return {start, end - start};
}

const FilesLineIndex& FilesEditorController::lineIndex()
{
    if (m_lineIndexIsStale) {
        m_lineIndex.rebuild(m_text);
        m_lineIndexIsStale = false;
    }
    return m_lineIndex;
}

QString FilesEditorController::language() const
{
    return filesLanguage::rawValue(m_language);
}

void FilesEditorController::setLanguage(const QString& raw)
{
    // An unknown name falls back to plain text instead of keeping the previous language.
    const FilesLanguage language = filesLanguage::fromRaw(raw).value_or(FilesLanguage::plain);
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    // Only the tokens depend on the language, so the line index is left valid.
    m_textIsStale = true;
    scheduleRefresh();
}

void FilesEditorController::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    emit editableChanged();
}

void FilesEditorController::setFontSize(double size)
{
    if (qFuzzyCompare(size, m_fontSize))
        return;
    m_fontSize = size;
    emit fontSizeChanged();
    emit gutterChanged();
    // Another size puts other characters in the viewport, so the range to colour has to be found
    // again.
    scheduleRefresh();
}

void FilesEditorController::setIndentTabs(bool tabs)
{
    if (tabs == indentTabs())
        return;
    // Takes effect with the next key that handleKey turns into an edit; text already there is not
    // reindented.
    m_indent.kind = tabs ? FilesIndent::Kind::tabs : FilesIndent::Kind::spaces;
    emit indentChanged();
}

void FilesEditorController::setIndentWidth(int width)
{
    if (width == m_indent.width)
        return;
    m_indent.width = width;
    emit indentChanged();
}

void FilesEditorController::setPalette(ThemePalette* palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    emit paletteChanged();
    applyChrome();
}

void FilesEditorController::setWrapsLines(bool wraps)
{
    if (wraps == m_wraps)
        return;
    m_wraps = wraps;
    emit wrapsLinesChanged();
    scheduleRefresh();
}

void FilesEditorController::setViewportY(double y)
{
    if (qFuzzyCompare(y, m_viewportY))
        return;
    m_viewportY = y;
    emit viewportChanged();
    // Done at once rather than by a queued refresh, so text scrolled into view is coloured without
    // waiting a turn.
    if (m_highlighter)
        recolor(true);
    emit gutterChanged();
}

void FilesEditorController::setViewportHeight(double height)
{
    if (qFuzzyCompare(height, m_viewportHeight))
        return;
    m_viewportHeight = height;
    emit viewportChanged();
    if (m_highlighter)
        recolor(true);
    emit gutterChanged();
}

void FilesEditorController::applyChrome()
{
    // Without a palette the built-in dark one applies, which is also what the constructor's call
    // uses.
    const Palette& palette = m_palette ? m_palette->value() : Palette::dark();
    if (m_appliedChrome == palette.code && m_appliedAccent == palette.accent)
        return;
    m_appliedChrome = palette.code;
    m_appliedAccent = palette.accent;
    m_theme = FilesSyntaxTheme::fromChrome(palette.code);
    m_plainColor = toColor(m_theme.plain);
    m_selectionColor = palette.accent;
    m_selectionColor.setAlphaF(0.3f);
    m_currentLineFill = palette.textPrimary;
    m_currentLineFill.setAlphaF(float(palette.code.currentLineAlpha));
    m_gutterNumber = toColor(palette.code.gutter);
    m_gutterActiveNumber = toColor(palette.code.gutterActive);
    emit colorsChanged();
    emit gutterChanged();
    // The tokens are still good; they only need painting in the new theme.
    if (m_highlighter)
        recolor();
}

void FilesEditorController::updateBand()
{
    bool visible = false;
    double y = 0;
    double height = 0;
    QTextDocument* doc = document();
    const FilesTextRange selected = selection();
    // The band marks the caret's line, so it is hidden while anything is selected.
    if (doc && selected.length == 0) {
        const QTextBlock block = doc->findBlock(int(selected.location));
        QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
        // A block that has not been laid out has no lines to measure, and the band stays hidden.
        if (layout && layout->lineCount() > 0) {
            const QTextLine first = layout->lineAt(0);
            const QTextLine last = layout->lineAt(layout->lineCount() - 1);
            y = textTop() + layout->position().y() + first.y();
            // Spans every visual line of a wrapped block: three lines of height 18 at 0, 18 and 36
            // give 36 + 18 - 0 = 54.
            height = last.y() + last.height() - first.y();
            visible = true;
        }
    }
    if (visible == m_bandVisible && qFuzzyCompare(y, m_bandY) && qFuzzyCompare(height, m_bandHeight))
        return;
    m_bandVisible = visible;
    m_bandY = y;
    m_bandHeight = height;
    emit bandChanged();
}

void FilesEditorController::publishCaret()
{
    const FilesTextRange selected = selection();
    const FilesCaret caret = FilesCaret::of(lineIndex(), m_text.size(), selected.location, selected.length);
    // The find model is updated at once, unlike the caret below, so a search never runs on
    // positions from before this change.
    m_find->setText(m_text);
    m_find->setSelection(selected);
    if (caret.line != m_currentLine) {
        m_currentLine = caret.line;
        emit currentLineChanged();
        emit gutterChanged();
    }
    // Told on the next turn, never inside the change that moved it.
    QPointer<FilesEditorController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, caret] {
            // Several moves in one turn queue several calls, which run in order, so the last
            // position wins and repeats emit nothing.
            if (!self || self->m_caret == caret)
                return;
            self->m_caret = caret;
            emit self->caretChanged();
        },
        Qt::QueuedConnection);
}

bool FilesEditorController::handleFindChord(int key, int modifiers)
{
    // The keypad flag is dropped so that a key on the numeric pad matches the same chord as its
    // twin.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const QKeyCombination pressed(mods, Qt::Key(key));
    const std::pair<KeyChordID, std::function<void(FilesFindModel&)>> actions[] = {
        {KeyChordID::findShow, &FilesFindModel::show},
        {KeyChordID::findNext, &FilesFindModel::next},
        {KeyChordID::findPrevious, &FilesFindModel::previous},
        {KeyChordID::findUseSelection, &FilesFindModel::useSelection},
    };
    for (const auto& [id, action] : actions) {
        if (!matchesChord(id, pressed))
            continue;
        // Find starts from what the editor shows now.
        m_find->setText(m_text);
        m_find->setSelection(selection());
        action(*m_find);
        return true;
    }
    return false;
}

// Returns true when the key is used up here and false when the editor should handle it itself.
// Find chords come first, then Escape while find is shown, then the editing keys.
bool FilesEditorController::handleKey(int key, int modifiers)
{
    if (handleFindChord(key, modifiers))
        return true;
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape && m_find->isShown() && mods == Qt::NoModifier) {
        m_find->hide();
        return true;
    }
    // Shift is let through because Shift-Tab arrives as Backtab with Shift held; Shift with Return
    // also makes a newline. Any other modifier leaves the key to the editor.
    const bool plain = (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    QTextDocument* doc = document();
    if (!plain || !doc)
        return false;
    std::optional<FilesCodeEditing::Key> edit;
    if (key == Qt::Key_Tab && mods == Qt::NoModifier)
        edit = FilesCodeEditing::Key::tab;
    else if (key == Qt::Key_Backtab)
        edit = FilesCodeEditing::Key::backtab;
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_editable && !isLoading())
        edit = FilesCodeEditing::Key::newline;
    if (!edit)
        return false;
    // Tab and Shift-Tab do nothing in a text that cannot change, and leave the focus here.
    if (!m_editable || isLoading())
        return true;
    // There may be no edit to make; the key still counts as used, so the editor does not add its
    // own effect.
    if (const auto change = FilesCodeEditing::editFor(*edit, *doc, selection(), m_indent))
        applyEdit(*change);
    return true;
}

void FilesEditorController::applyEdit(const FilesCodeEdit& edit)
{
    // m_applyingModel is not set here, so the change comes back through onDocumentChanged like
    // typing and reaches m_text and the model.
    FilesCodeEditing::apply(*document(), edit);
    // Selected after the edit, because the positions refer to the changed text.
    if (edit.selection)
        select(*edit.selection);
}

void FilesEditorController::select(FilesTextRange range)
{
    if (!m_editor)
        return;
    // The item's select takes two positions, not a start and a length: location 10 with length 5
    // becomes 10 and 15.
    QMetaObject::invokeMethod(m_editor, "select", Q_ARG(int, int(range.location)), Q_ARG(int, int(range.end())));
}

void FilesEditorController::selectLine(int line)
{
    const FilesLineIndex& index = lineIndex();
    // Lines count from 1; a number outside the text is ignored.
    if (line < 1 || line > index.lineCount() || !m_editor)
        return;
    // The selection runs to the start of the next line and so includes the line break. The text's
    // size is passed for the last line, which has no next start.
    select({index.startOf(line), index.nextStartOf(line, m_text.size()) - index.startOf(line)});
    // Puts the keyboard in the editor, so the selected line can be copied or typed over straight
    // away.
    m_editor->forceActiveFocus(Qt::MouseFocusReason);
}

} // namespace qv
