#pragma once

#include "chat/ComposerViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace qv {

// Ties the composer's text editor (a TextEdit) to its ComposerViewModel, and routes its keys.
//
// Model to editor: the draft replaces the editor's text only when they differ, and the caret
// goes in clamped to 0…length (UTF-16). While that happens nothing the editor reports is
// written back. Editor to model: typed text and caret moves are written straight through;
// the editor's content height and its focus are reported, and focus requests acted on, on
// the next turn of the event loop, never inside the change that caused them.
//
// Keys, in this order:
//   - during an input method composition, Return and Shift+Return commit it and Escape
//     cancels it; none of them sends, accepts a mention or closes the menu, and Up, Down
//     and Tab go to the composition;
//   - Shift+Return breaks the line, even with the mention menu open;
//   - Up, Down, Tab, Return and Escape go to the mention menu first; a key it declines does
//     what the editor does with it (caret up or down, a tab, nothing), except Return,
//     which sends;
//   - Return sends and never inserts a line;
//   - Paste and Shift+Insert attach the clipboard's files or image; a clipboard that
//     prefers text, or brings nothing usable, pastes its text as usual.
// The window's shortcuts never take Return from the editor, nor the menu's keys while the
// menu is open or a composition runs.
class ChatTextEditorRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer WRITE setComposer NOTIFY composerChanged)
public:
    explicit ChatTextEditorRouter(QObject* parent = nullptr);

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);
    ComposerViewModel* composer() const { return m_composer; }
    void setComposer(ComposerViewModel* composer);

    // The mention command a key stands for, if any.
    static std::optional<FileMention::Command> mentionCommand(const QKeyEvent& key);

signals:
    void editorChanged();
    void composerChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    bool handleKey(QKeyEvent& key);
    bool composing() const;
    void endComposition(bool commit);
    void applyModel();
    void editorFocusChanged();
    void focusRequested();

private slots:
    // Connected by name: the editor is a TextEdit, whose class is not public API.
    void editorTextChanged();
    void editorCaretChanged();
    void editorContentChanged();

private:

    QPointer<QQuickItem> m_editor;
    QPointer<ComposerViewModel> m_composer;
    QList<QMetaObject::Connection> m_connections;
    bool m_applyingModel = false;
    bool m_writingBack = false;
    // A key the router hands on to the editor itself, past its own filter.
    bool m_forwarding = false;
};

} // namespace qv
