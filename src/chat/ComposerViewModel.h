#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "chat/ChatProviderOption.h"
#include "chat/ChatRunMode.h"
#include "chat/ComposerAttachmentsModel.h"
#include "chat/ComposerConfiguration.h"
#include "chat/ComposerFooterRules.h"
#include "chat/ComposerPickers.h"
#include "chat/FileMentionController.h"
#include "chat/FileMentionEntry.h"
#include "chat/FileMentionToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace qv {

class ChatThread;
class ComposerDraftBinding;

// Why an owner could not attach what was dropped or pasted; without a description the user
// reads "Couldn't attach those items.".
struct ComposerAttachFailure {
    std::optional<QString> description;
};

// Where the draft and the attachments live: the owner's storage, read and written through
// these four functions. An owner whose storage changes from outside calls
// ComposerViewModel::draftSourceChanged.
struct ComposerDraftAccess {
    std::function<QString()> text;
    std::function<void(const QString&)> setText;
    std::function<QList<LocalFileAttachment>()> attachments;
    std::function<void(const QList<LocalFileAttachment>&)> setAttachments;
};

// The owner's side of the composer. Every callback is optional except that sending and
// stopping do nothing without theirs; a picker shows only when its callback is given.
struct ComposerCallbacks {
    std::function<void()> onSend;
    std::function<void()> onStop;
    // Turns dropped or pasted file URLs into attachments (for example by staging copies).
    std::function<Expected<QList<LocalFileAttachment>, ComposerAttachFailure>(const QList<QUrl>&)> onAttachFiles;
    // Told before a chip's attachment is removed.
    std::function<void(const LocalFileAttachment&)> onRemoveAttachment;
    std::function<void(ChatRunMode)> onSetMode;
    std::function<void(bool)> onSetPlan;
    std::function<void(std::optional<QString>)> onSetModel;
    std::function<void(CodingAgent)> onSetProvider;
    std::function<void(const QString&, const ChatProviderOptionValue&)> onSetProviderOption;
    // The mention menu's keys, for an owner that runs its own menu; without it the
    // composer's own mention controller answers them.
    std::function<bool(FileMention::Command)> onMentionCommand;
};

// The conversation as far as the composer reads it.
struct ComposerThreadState {
    QUuid id;
    bool hasItems = false;
    // Running, or waiting for an approval.
    bool busy = false;
    std::optional<QString> model;

    bool operator==(const ComposerThreadState&) const = default;
    static ComposerThreadState of(const ChatThread& thread);
};

// The conversation's settings that the footer's pickers show.
struct ComposerThreadSettings {
    ChatRunMode mode = ChatRunMode::acceptEdits;
    bool plan = false;
    QList<ChatProviderOptionSelection> providerOptions;

    bool operator==(const ComposerThreadSettings&) const = default;
    static ComposerThreadSettings of(const ChatThread& thread);
};

// Every rule of the message composer, without a window: when sending is allowed, which
// placeholder shows, how dropped files become chips, how mentions and dictated text are
// written into the draft, when the editor is asked for the focus, how tall the editor may
// grow, which pickers and which footer arrangement fit, and where the mention menu goes.
//
// The composer owns no conversation data: the draft and the attachments are read and
// written through the owner's storage (a ComposerDraftBinding, a thread pane's session, or
// any ComposerDraftAccess), and sends, stops and settings leave through ComposerCallbacks.
// Positions in the draft (caret, mention tokens) count UTF-16 units. Main thread only.
class ComposerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // The caret in the draft, as the editor reports it; the editor clamps it into the text.
    Q_PROPERTY(int caret READ caret WRITE setCaret NOTIFY caretChanged)
    Q_PROPERTY(qv::ComposerAttachmentsModel* attachmentChips READ attachmentChips CONSTANT)
    Q_PROPERTY(int attachmentCount READ attachmentCount NOTIFY attachmentsChanged)
    // The last failure to attach; empty when none.
    Q_PROPERTY(QString attachmentError READ attachmentError NOTIFY attachmentErrorChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY threadChanged)
    Q_PROPERTY(QString placeholder READ activePlaceholder NOTIFY placeholderChanged)
    // Only an exactly empty draft shows the placeholder; one space hides it.
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY draftChanged)
    // Raised by one whenever the editor should take the keyboard focus.
    Q_PROPERTY(int focusToken READ focusToken NOTIFY focusTokenChanged)
    // The height the editor reports, and the frame it gets: held between 28 and 192.
    Q_PROPERTY(double editorHeight READ editorHeight WRITE setEditorHeight NOTIFY editorHeightChanged)
    Q_PROPERTY(double editorFrameHeight READ editorFrameHeight NOTIFY editorHeightChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool fileDropTargeted READ fileDropTargeted WRITE setFileDropTargeted NOTIFY fileDropTargetedChanged)
    Q_PROPERTY(bool mentionMenuShown READ mentionMenuShown NOTIFY mentionTokenChanged)
    // The menu's rows, highlight and status, for the mention menu view.
    Q_PROPERTY(qv::FileMentionController* mentions READ mentions NOTIFY mentionsReplaced)
    // Above the card once the conversation has items or runs; below it in an empty, idle one.
    Q_PROPERTY(bool mentionMenuAbove READ mentionMenuAbove NOTIFY threadChanged)
    Q_PROPERTY(QString usageLabel READ usageLabel NOTIFY usageLabelChanged)
    Q_PROPERTY(bool adaptiveFooter READ adaptiveFooter NOTIFY configurationChanged)
public:
    static constexpr double kMinEditorHeight = 28;
    static constexpr double kMaxEditorHeight = 192;
    static inline const QString kAttachFallbackError = QStringLiteral("Couldn't attach those items.");

    explicit ComposerViewModel(QObject* parent = nullptr);
    ~ComposerViewModel() override;

    // --- What the owner gives ----------------------------------------------------------
    const ComposerConfiguration& configuration() const { return m_configuration; }
    void setConfiguration(const ComposerConfiguration& configuration);
    const ComposerCallbacks& callbacks() const { return m_callbacks; }
    void setCallbacks(ComposerCallbacks callbacks);
    // The first call sets the conversation; a later one with another id closes the mention
    // menu and asks for the focus.
    void setThread(const ComposerThreadState& thread);
    void setThread(const ChatThread& thread);
    const ComposerThreadState& thread() const { return m_thread; }
    // The run mode, plan flag and option values the pickers show (also set by
    // setThread(const ChatThread&)).
    void setThreadSettings(const ComposerThreadSettings& settings);
    const ComposerThreadSettings& threadSettings() const { return m_settings; }
    CodingAgent engine() const { return m_engine; }
    void setEngine(CodingAgent engine);
    void setProviders(const QList<CodingAgent>& providers);
    const QList<CodingAgent>& providers() const { return m_providers; }
    void setUsageLabel(const std::optional<QString>& label);
    // A counter; every change after the first value asks for the focus.
    void setFocusRequest(int request);

    // The storage of the draft and the attachments. Without one the composer keeps them
    // itself. A binding must outlive the composer or be replaced first.
    void bindDraft(ComposerDraftAccess access);
    void bindDraft(ComposerDraftBinding& binding);
    // Reads the storage again after an outside change; publishes only what moved.
    Q_INVOKABLE void draftSourceChanged();

    // --- State ---------------------------------------------------------------------------
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    int caret() const { return m_caret; }
    void setCaret(int caret);
    const QList<LocalFileAttachment>& attachments() const { return m_attachmentChips.attachments(); }
    ComposerAttachmentsModel* attachmentChips() { return &m_attachmentChips; }
    int attachmentCount() const { return int(attachments().size()); }
    QString attachmentError() const { return m_attachmentError; }
    bool canSend() const;
    bool busy() const { return m_thread.busy; }
    QString activePlaceholder() const;
    bool showsPlaceholder() const { return m_draft.isEmpty(); }
    int focusToken() const { return m_focusToken; }
    double editorHeight() const { return m_editorHeight; }
    void setEditorHeight(double height);
    double editorFrameHeight() const { return clampedEditorHeight(m_editorHeight); }
    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    bool fileDropTargeted() const { return m_fileDropTargeted; }
    void setFileDropTargeted(bool targeted);
    const std::optional<FileMentionToken>& mentionToken() const { return m_mentionToken; }
    // Where the mention controller publishes the token at the caret.
    void setMentionToken(const std::optional<FileMentionToken>& token);
    bool mentionMenuShown() const { return m_mentionToken.has_value(); }
    FileMentionController* mentions() const { return m_mentions.get(); }
    // A controller loading through `load` in place of the shared catalogue (and asking
    // `agents` for the roster when given); the open mention closes.
    void replaceMentionController(FileMentionController::Load load, FileMentionController::Roster agents = {});
    // The workspace whose files "@" offers; none offers agents only.
    const std::optional<QString>& workspacePath() const { return m_workspacePath; }
    void setWorkspacePath(const std::optional<QString>& path);
    bool mentionMenuAbove() const { return m_thread.hasItems || m_thread.busy; }
    QString usageLabel() const { return m_usageLabel.value_or(QString()); }
    bool adaptiveFooter() const { return m_configuration.layout == ComposerLayout::adaptive; }

    // A reported height held between 28 and 192; 28 for one that is not a number.
    static double clampedEditorHeight(double height);

    // --- Operations ----------------------------------------------------------------------
    // Shown for the first time: marks the phase, notes the layout on a running mode-switch
    // trace and, when configured, asks for the focus.
    Q_INVOKABLE void appear();
    // Return in the editor: sends when sending is allowed, else nothing.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void stop();
    // Dropped or pasted files: through the owner's hook, else as the local items themselves.
    // On success they join the list (each path once, at most 20) and the error line clears;
    // on failure the list stays and the error line says why.
    Q_INVOKABLE bool attach(const QList<QUrl>& urls);
    // A paste or a drop: its files, or its image written as a file, attached as above.
    // False, and nothing attached, when it prefers text or holds nothing usable.
    bool attachFrom(const QMimeData& pasteboard);
    void removeAttachment(const LocalFileAttachment& attachment);
    Q_INVOKABLE void removeAttachmentAt(int row);
    // Dictated text goes to the end of the draft, with a space when the draft does not end
    // in white space; a draft of white space only is replaced.
    Q_INVOKABLE void insertTranscript(const QString& transcript);
    // A mention picked with the pointer replaces the token; a stale token inserts nothing.
    bool insertMention(const FileMentionEntry& entry);
    bool handleMentionCommand(FileMention::Command command);
    // Finds the mention at the caret again, after the draft, the caret or the workspace moved.
    Q_INVOKABLE void refreshMentions();
    // A row picked with the pointer (the menu's click), by its position.
    Q_INVOKABLE bool insertMentionAt(int row);
    void applyMentionEdit(const QString& text, int caret);
    Q_INVOKABLE void requestFocus();

    // The picker row for a style, from what the owner gave.
    ComposerPickerRow pickerRow(PickerStyle style) const;
    // The pickers of that row, wired to the owner's callbacks.
    ComposerPickerSet pickers(PickerStyle style) const;
    // The footer arrangement among the layout's candidates (their ideal widths in order)
    // for the width on offer; its time is noted on a running mode-switch trace.
    Q_INVOKABLE int chooseFooter(const QVariantList& idealWidths, double offered) const;

signals:
    void draftChanged();
    void caretChanged();
    void attachmentsChanged();
    void attachmentErrorChanged();
    void canSendChanged();
    void threadChanged();
    void placeholderChanged();
    void focusTokenChanged();
    void editorHeightChanged();
    void focusedChanged();
    void fileDropTargetedChanged();
    void mentionTokenChanged();
    void usageLabelChanged();
    void configurationChanged();
    void mentionsReplaced();
    // What the pickers are built from moved: callbacks, tool, providers, configuration or
    // the conversation.
    void pickersChanged();

private:
    void watchMentions();

    void writeDraft(const QString& text);
    void writeAttachments(const QList<LocalFileAttachment>& items);
    void setAttachmentError(const QString& error);
    // Publishes what moved since the last look: the draft, the chips, and whether a send
    // is allowed. Every published change counts as one rebuild of the composer.
    void publish(bool canSendBefore, const QString& placeholderBefore);
    void bodyEvaluated() const;

    ComposerConfiguration m_configuration;
    ComposerCallbacks m_callbacks;
    ComposerDraftAccess m_access;
    QList<QMetaObject::Connection> m_bindingConnections;
    // The composer's own storage while no owner binds one.
    QString m_ownText;
    QList<LocalFileAttachment> m_ownAttachments;

    ComposerThreadState m_thread;
    ComposerThreadSettings m_settings;
    bool m_hasThread = false;
    CodingAgent m_engine = CodingAgent::claude;
    QList<CodingAgent> m_providers;
    std::optional<QString> m_usageLabel;
    std::optional<int> m_focusRequest;

    QString m_draft;
    ComposerAttachmentsModel m_attachmentChips;
    int m_caret = 0;
    QString m_attachmentError;
    int m_focusToken = 0;
    double m_editorHeight = kMinEditorHeight;
    bool m_focused = false;
    bool m_fileDropTargeted = false;
    std::optional<FileMentionToken> m_mentionToken;
    std::optional<QString> m_workspacePath;
    std::unique_ptr<FileMentionController> m_mentions;
    bool m_holdMentions = false;
};

} // namespace qv
