#include "ChatTextEditorRouter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTimer>

#include <cmath>

namespace qv {

ChatTextEditorRouter::ChatTextEditorRouter(QObject* parent) : QObject(parent) {}

void ChatTextEditorRouter::setEditor(QQuickItem* editor)
{
    if (editor == m_editor)
        return;
    if (m_editor)
        m_editor->removeEventFilter(this);
    m_editor = editor;
    attach();
    emit editorChanged();
}

void ChatTextEditorRouter::setComposer(ComposerViewModel* composer)
{
    if (composer == m_composer)
        return;
    m_composer = composer;
    attach();
    emit composerChanged();
}

void ChatTextEditorRouter::attach()
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (!m_editor || !m_composer)
        return;
    m_editor->installEventFilter(this);
    // The editor is Qt Quick's TextEdit, reached through its properties and signals.
    m_connections << connect(m_editor, SIGNAL(textChanged()), this, SLOT(editorTextChanged()))
                  << connect(m_editor, SIGNAL(cursorPositionChanged()), this, SLOT(editorCaretChanged()))
                  << connect(m_editor, SIGNAL(contentSizeChanged()), this, SLOT(editorContentChanged()))
                  << connect(m_editor, &QQuickItem::activeFocusChanged, this, &ChatTextEditorRouter::editorFocusChanged)
                  << connect(m_composer, &ComposerViewModel::draftChanged, this, &ChatTextEditorRouter::applyModel)
                  << connect(m_composer, &ComposerViewModel::caretChanged, this, &ChatTextEditorRouter::applyModel)
                  << connect(m_composer, &ComposerViewModel::focusTokenChanged, this,
                             &ChatTextEditorRouter::focusRequested);
    applyModel();
    editorContentChanged();
}

// --- Model and editor ------------------------------------------------------------------------

void ChatTextEditorRouter::applyModel()
{
    if (!m_editor || !m_composer || m_writingBack)
        return;
    m_applyingModel = true;
    const QString draft = m_composer->draft();
    if (m_editor->property("text").toString() != draft)
        m_editor->setProperty("text", draft);
    const int caret = std::clamp(m_composer->caret(), 0, int(draft.size()));
    const bool selecting = m_editor->property("selectionStart").toInt() != m_editor->property("selectionEnd").toInt();
    if (selecting || m_editor->property("cursorPosition").toInt() != caret)
        m_editor->setProperty("cursorPosition", caret);
    m_applyingModel = false;
}

void ChatTextEditorRouter::editorTextChanged()
{
    if (m_applyingModel || !m_composer)
        return;
    m_writingBack = true;
    m_composer->setDraft(m_editor->property("text").toString());
    m_composer->setCaret(m_editor->property("cursorPosition").toInt());
    m_writingBack = false;
}

void ChatTextEditorRouter::editorCaretChanged()
{
    if (m_applyingModel || !m_composer)
        return;
    m_writingBack = true;
    m_composer->setCaret(m_editor->property("cursorPosition").toInt());
    m_writingBack = false;
}

void ChatTextEditorRouter::editorContentChanged()
{
    if (!m_editor || !m_composer)
        return;
    // An empty editor measures one line, so it never reports less.
    const double measured = std::ceil(m_editor->property("contentHeight").toDouble());
    if (std::abs(measured - m_composer->editorHeight()) <= 0.5)
        return;
    QTimer::singleShot(0, this, [this, measured] {
        if (m_composer)
            m_composer->setEditorHeight(measured);
    });
}

void ChatTextEditorRouter::editorFocusChanged()
{
    QTimer::singleShot(0, this, [this] {
        if (m_editor && m_composer)
            m_composer->setFocused(m_editor->hasActiveFocus());
    });
}

void ChatTextEditorRouter::focusRequested()
{
    QTimer::singleShot(0, this, [this] {
        if (m_editor && m_editor->window())
            m_editor->forceActiveFocus(Qt::OtherFocusReason);
    });
}

// --- Keys ------------------------------------------------------------------------------------

bool ChatTextEditorRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor || !m_composer || m_forwarding)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's shortcuts must not take a key the editor routes: Return always,
        // the menu's keys while the menu is open or a composition runs.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Taken here: the editor itself would first mark the key as not its own.
        if (isReturn || (mentionCommand(*key) && (composing() || m_composer->mentionMenuShown()))) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    return handleKey(*static_cast<QKeyEvent*>(event));
}

std::optional<FileMention::Command> ChatTextEditorRouter::mentionCommand(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Up:
        return FileMention::Command::moveUp;
    case Qt::Key_Down:
        return FileMention::Command::moveDown;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return FileMention::Command::accept;
    case Qt::Key_Escape:
        return FileMention::Command::dismiss;
    default:
        return std::nullopt;
    }
}

bool ChatTextEditorRouter::handleKey(QKeyEvent& key)
{
    const bool isReturn = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (composing()) {
        if (isReturn || key.key() == Qt::Key_Escape) {
            endComposition(isReturn);
            return true;
        }
        return false;
    }
    if (key.matches(QKeySequence::Paste) || (key.key() == Qt::Key_Insert && key.modifiers() == Qt::ShiftModifier)) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        return clipboard && m_composer->attachFrom(*clipboard);
    }
    if (isReturn && key.modifiers().testFlag(Qt::ShiftModifier)) {
        // The editor's own Shift+Return writes a line separator (U+2028), not a newline: hand
        // it a plain Return, which breaks the line in a plain-text editor.
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        m_forwarding = true;
        QCoreApplication::sendEvent(m_editor, &plain);
        m_forwarding = false;
        return true;
    }
    if (key.modifiers() & ~(Qt::KeypadModifier))
        return false;
    const std::optional<FileMention::Command> command = mentionCommand(key);
    if (!command)
        return false;
    if (m_composer->handleMentionCommand(*command))
        return true;
    if (isReturn) {
        m_composer->submit();
        return true;
    }
    return false;
}

bool ChatTextEditorRouter::composing() const
{
    return !m_editor->property("preeditText").toString().isEmpty();
}

void ChatTextEditorRouter::endComposition(bool commit)
{
    QInputMethodEvent end;
    if (commit)
        end.setCommitString(m_editor->property("preeditText").toString());
    QCoreApplication::sendEvent(m_editor, &end);
    // The input method drops the composition it still holds, so it does not come back.
    QGuiApplication::inputMethod()->reset();
}

} // namespace qv
