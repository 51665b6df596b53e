/*
 * Holds the state behind the chat composer and signals what moved. The draft and attachments live
 * behind accessor functions, over either the composer's own fields or an outside binding;
 * publish() reads them into cached copies and emits a signal for each difference. Owner inputs
 * such as configuration, thread, engine and callbacks arrive through setters that emit
 * pickersChanged, and pickers() builds a fresh set from them on request. Draft, caret and
 * workspace path feed the mention controller, whose token comes back through setMentionToken().
 */
#include "ComposerViewModel.h"

#include "chat/AttachmentPasteboard.h"
#include "chat/ChatThread.h"
#include "chat/ComposerDraftBinding.h"
#include "chat/LocalFileDropError.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>

#include <cmath>

namespace qv {

namespace {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

ComposerThreadState ComposerThreadState::of(const ChatThread& thread)
{
    return {thread.id(), !thread.items().isEmpty(), thread.isActive(), thread.model()};
}

ComposerThreadSettings ComposerThreadSettings::of(const ChatThread& thread)
{
    return {thread.mode(), thread.plan(), thread.providerOptions()};
}

ComposerViewModel::ComposerViewModel(QObject* parent)
    : QObject(parent)
    , m_mentions(std::make_unique<FileMentionController>())
{
    // Empty accessors select the composer's own storage. This must happen before the draft is read
    // or written, because publish() and the write methods call the accessors without checking
    // them.
    bindDraft(ComposerDraftAccess{});
    watchMentions();
}

void ComposerViewModel::watchMentions()
{
    // The connection belongs to one controller object, so it has to be made again after each
    // replacement.
    connect(m_mentions.get(), &FileMentionController::tokenChanged, this,
            [this] { setMentionToken(m_mentions->token()); });
}

void ComposerViewModel::replaceMentionController(FileMentionController::Load load, FileMentionController::Roster agents)
{
    // The assignment destroys the old controller and its connections with it. The token it found
    // is cleared as well, and mentionsReplaced comes last, when the new controller is wired up.
    // The new one first sees the draft at the next refreshMentions().
    m_mentions = std::make_unique<FileMentionController>(std::move(load), std::move(agents));
    watchMentions();
    setMentionToken(std::nullopt);
    emit mentionsReplaced();
}

void ComposerViewModel::setWorkspacePath(const std::optional<QString>& path)
{
    if (path == m_workspacePath)
        return;
    m_workspacePath = path;
    refreshMentions();
}

ComposerViewModel::~ComposerViewModel() = default;

// --- What the owner gives ----------------------------------------------------------------

void ComposerViewModel::setConfiguration(const ComposerConfiguration& configuration)
{
    if (configuration == m_configuration)
        return;
    // Taken before the assignment, because activePlaceholder() reads the configuration. A new
    // runningPlaceholder on an idle thread therefore emits no placeholderChanged.
    const QString placeholderBefore = activePlaceholder();
    m_configuration = configuration;
    emit configurationChanged();
    emit pickersChanged();
    if (activePlaceholder() != placeholderBefore)
        emit placeholderChanged();
    bodyEvaluated();
}

void ComposerViewModel::setCallbacks(ComposerCallbacks callbacks)
{
    // Callbacks are not compared, so each call emits; which of them are set decides what the
    // picker row may offer.
    m_callbacks = std::move(callbacks);
    emit pickersChanged();
}

void ComposerViewModel::setThread(const ComposerThreadState& thread)
{
    // m_hasThread lets the first thread through even when it equals the default state. It also
    // keeps that first call from counting as a switch, so it takes no focus.
    if (m_hasThread && thread == m_thread)
        return;
    const bool switched = m_hasThread && thread.id != m_thread.id;
    // Both answers depend on m_thread.busy, so they are read before the assignment and handed to
    // publish(), which signals the difference.
    const bool canSendBefore = canSend();
    const QString placeholderBefore = activePlaceholder();
    m_thread = thread;
    m_hasThread = true;
    emit threadChanged();
    emit pickersChanged();
    if (switched) {
        requestFocus();
        // A token found in the previous thread's draft holds offsets that mean nothing in another
        // draft.
        m_mentions->reset();
        setMentionToken(std::nullopt);
    }
    publish(canSendBefore, placeholderBefore);
}

void ComposerViewModel::setThread(const ChatThread& thread)
{
    // Settings go first, so whoever reacts to threadChanged already finds the settings of the same
    // thread.
    setThreadSettings(ComposerThreadSettings::of(thread));
    setThread(ComposerThreadState::of(thread));
}

void ComposerViewModel::setThreadSettings(const ComposerThreadSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit pickersChanged();
}

void ComposerViewModel::setEngine(CodingAgent engine)
{
    if (engine == m_engine)
        return;
    m_engine = engine;
    emit pickersChanged();
}

void ComposerViewModel::setProviders(const QList<CodingAgent>& providers)
{
    if (providers == m_providers)
        return;
    m_providers = providers;
    emit pickersChanged();
}

void ComposerViewModel::setUsageLabel(const std::optional<QString>& label)
{
    if (label == m_usageLabel)
        return;
    m_usageLabel = label;
    emit usageLabelChanged();
    bodyEvaluated();
}

void ComposerViewModel::setFocusRequest(int request)
{
    // The first request just sets the baseline: 3 does nothing, a second 3 does nothing, and 4
    // then asks for focus.
    const bool changed = m_focusRequest && *m_focusRequest != request;
    m_focusRequest = request;
    if (changed)
        requestFocus();
}

void ComposerViewModel::bindDraft(ComposerDraftAccess access)
{
    // Without this the former binding would go on triggering draftSourceChanged() after the
    // composer had moved to another source.
    for (const QMetaObject::Connection& c : std::as_const(m_bindingConnections))
        disconnect(c);
    m_bindingConnections.clear();
    // A missing text getter stands for the whole set, and all four functions are replaced
    // together. A caller that supplies text must supply the other three as well.
    if (!access.text) {
        access.text = [this] { return m_ownText; };
        access.setText = [this](const QString& text) { m_ownText = text; };
        access.attachments = [this] { return m_ownAttachments; };
        access.setAttachments = [this](const QList<LocalFileAttachment>& items) { m_ownAttachments = items; };
    }
    m_access = std::move(access);
    draftSourceChanged();
}

void ComposerViewModel::bindDraft(ComposerDraftBinding& binding)
{
    QPointer<ComposerDraftBinding> guarded(&binding);
    // A binding that goes away first leaves the composer reading nothing rather than a
    // dangling object.
    bindDraft(ComposerDraftAccess{
        [guarded] { return guarded ? guarded->text() : QString(); },
        [guarded](const QString& text) {
            if (guarded)
                guarded->setText(text);
        },
        [guarded] { return guarded ? guarded->attachments() : QList<LocalFileAttachment>(); },
        [guarded](const QList<LocalFileAttachment>& items) {
            if (guarded)
                guarded->setAttachments(items);
        }});
    // Connected after the inner bindDraft(), which empties m_bindingConnections; the other way
    // round these two would be dropped at once.
    m_bindingConnections << connect(&binding, &ComposerDraftBinding::textChanged, this,
                                    &ComposerViewModel::draftSourceChanged)
                         << connect(&binding, &ComposerDraftBinding::attachmentsChanged, this,
                                    &ComposerViewModel::draftSourceChanged);
}

void ComposerViewModel::draftSourceChanged()
{
    // The source has already changed but m_draft has not, so canSend() still answers for the old
    // text here and publish() can compare it with the new one.
    publish(canSend(), activePlaceholder());
}

// The two arguments must have been read before the state changed. Each cached copy is updated
// before its signal, so a slot reads the new value. On an idle thread without attachments, going
// from "" to "hi" emits draftChanged and canSendChanged; going on to "hi!" emits draftChanged
// alone.
void ComposerViewModel::publish(bool canSendBefore, const QString& placeholderBefore)
{
    bool moved = false;
    const QString text = m_access.text();
    if (text != m_draft) {
        m_draft = text;
        emit draftChanged();
        moved = true;
    }
    const QList<LocalFileAttachment> items = m_access.attachments();
    if (items != m_attachmentChips.attachments()) {
        m_attachmentChips.setAttachments(items);
        emit attachmentsChanged();
        moved = true;
    }
    if (canSend() != canSendBefore) {
        emit canSendChanged();
        moved = true;
    }
    if (activePlaceholder() != placeholderBefore) {
        emit placeholderChanged();
        moved = true;
    }
    if (moved)
        bodyEvaluated();
}

void ComposerViewModel::bodyEvaluated() const
{
    Perf::bodyEval("ChatComposerView");
}

// --- State -----------------------------------------------------------------------------------

void ComposerViewModel::writeDraft(const QString& text)
{
    const bool canSendBefore = canSend();
    const QString placeholderBefore = activePlaceholder();
    // The text goes to the source and publish() reads it back, so m_draft holds what the source
    // kept rather than what was asked for. Mentions are refreshed last because they read m_draft.
    m_access.setText(text);
    publish(canSendBefore, placeholderBefore);
    refreshMentions();
}

void ComposerViewModel::writeAttachments(const QList<LocalFileAttachment>& items)
{
    const bool canSendBefore = canSend();
    const QString placeholderBefore = activePlaceholder();
    m_access.setAttachments(items);
    publish(canSendBefore, placeholderBefore);
}

void ComposerViewModel::setDraft(const QString& draft)
{
    // An editor that echoes the text it was just given stops here, which keeps a two-way binding
    // from looping.
    if (draft != m_draft)
        writeDraft(draft);
}

void ComposerViewModel::setCaret(int caret)
{
    if (caret == m_caret)
        return;
    m_caret = caret;
    emit caretChanged();
    refreshMentions();
}

bool ComposerViewModel::canSend() const
{
    // Attachments alone are enough, whitespace alone is not: "  " can be sent with one file
    // attached but not without, and a busy thread blocks both.
    return (!isBlank(m_draft) || !attachments().isEmpty()) && !m_thread.busy;
}

QString ComposerViewModel::activePlaceholder() const
{
    return m_thread.busy ? m_configuration.runningPlaceholder : m_configuration.placeholder;
}

void ComposerViewModel::setEditorHeight(double height)
{
    // NaN never equals itself: compare what the frame would be as well, so a NaN that
    // keeps coming does not publish every time.
    if (height == m_editorHeight || (std::isnan(height) && std::isnan(m_editorHeight)))
        return;
    m_editorHeight = height;
    emit editorHeightChanged();
}

double ComposerViewModel::clampedEditorHeight(double height)
{
    // NaN needs its own test, since comparisons with it are false and std::min would hand it back.
    // Infinity ends at kMaxEditorHeight.
    if (std::isnan(height) || height <= kMinEditorHeight)
        return kMinEditorHeight;
    return std::min(height, kMaxEditorHeight);
}

void ComposerViewModel::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    emit focusedChanged();
}

void ComposerViewModel::setFileDropTargeted(bool targeted)
{
    if (targeted == m_fileDropTargeted)
        return;
    m_fileDropTargeted = targeted;
    emit fileDropTargetedChanged();
}

void ComposerViewModel::setMentionToken(const std::optional<FileMentionToken>& token)
{
    if (token == m_mentionToken)
        return;
    m_mentionToken = token;
    emit mentionTokenChanged();
}

void ComposerViewModel::setAttachmentError(const QString& error)
{
    if (error == m_attachmentError)
        return;
    m_attachmentError = error;
    emit attachmentErrorChanged();
}

// --- Operations ------------------------------------------------------------------------------

void ComposerViewModel::appear()
{
    ModeSwitchTrace::markPhase(u"ChatComposerView.appear");
    if (ModeSwitchTrace::isActive())
        ModeSwitchTrace::note(u"composer.layout", rawValue(m_configuration.layout));
    if (m_configuration.focusOnAppear)
        requestFocus();
    bodyEvaluated();
}

void ComposerViewModel::submit()
{
    // Does nothing while the thread is busy or there is nothing to send, so a key press needs no
    // check of its own. The draft is not cleared here.
    if (canSend() && m_callbacks.onSend)
        m_callbacks.onSend();
}

void ComposerViewModel::stop()
{
    if (m_callbacks.onStop)
        m_callbacks.onStop();
}

bool ComposerViewModel::attach(const QList<QUrl>& urls)
{
    QList<LocalFileAttachment> incoming;
    // An owner's handler decides what comes in, and an empty list from it still counts as success.
    // Without a handler, an empty list is an error. Both failures return before the attachments
    // are touched.
    if (m_callbacks.onAttachFiles) {
        auto result = m_callbacks.onAttachFiles(urls);
        if (!result) {
            setAttachmentError(result.error().description.value_or(kAttachFallbackError));
            return false;
        }
        incoming = std::move(*result);
    } else {
        incoming = LocalFileAttachment::fromFileURLs(urls);
        if (incoming.isEmpty()) {
            setAttachmentError(LocalFileDropError::noLocalFiles().description());
            return false;
        }
    }
    writeAttachments(LocalFileAttachment::merge(incoming, attachments()));
    // Clears the message a previous failed attempt may have left.
    setAttachmentError({});
    requestFocus();
    return true;
}

bool ComposerViewModel::attachFrom(const QMimeData& pasteboard)
{
    // False tells the caller that nothing was attached: text takes precedence, no files were
    // found, or attach() refused them.
    if (AttachmentPasteboard::pastePrefersText(pasteboard))
        return false;
    QList<QUrl> urls;
    // Goes back to URLs so that pasted files take the same route through attach(), including the
    // owner's handler.
    for (const LocalFileAttachment& a : AttachmentPasteboard::fromPasteboard(pasteboard))
        urls << QUrl::fromLocalFile(a.path);
    return !urls.isEmpty() && attach(urls);
}

void ComposerViewModel::removeAttachment(const LocalFileAttachment& attachment)
{
    if (m_callbacks.onRemoveAttachment)
        m_callbacks.onRemoveAttachment(attachment);
    // Read after the callback, which may have changed the list itself; if the attachment is
    // already gone, the removal finds nothing.
    QList<LocalFileAttachment> items = attachments();
    // Matches by path alone, so every entry with that path goes.
    items.removeIf([&](const LocalFileAttachment& a) { return a.path == attachment.path; });
    writeAttachments(items);
    setAttachmentError({});
}

void ComposerViewModel::removeAttachmentAt(int row)
{
    if (row >= 0 && row < attachmentCount())
        removeAttachment(attachments().at(row));
}

void ComposerViewModel::insertTranscript(const QString& transcript)
{
    // A blank draft is replaced, whitespace included. Otherwise one space is added unless the
    // draft already ends in a space or newline: "Hello" and "world" give "Hello world".
    QString text;
    if (isBlank(m_draft))
        text = transcript;
    else if (m_draft.endsWith(QLatin1Char(' ')) || m_draft.endsWith(QLatin1Char('\n')))
        text = m_draft + transcript;
    else
        text = m_draft + QLatin1Char(' ') + transcript;
    writeDraft(text);
    // Measured on m_draft, not on text, because the draft is what the source kept after the write.
    setCaret(int(m_draft.size()));
    requestFocus();
}

bool ComposerViewModel::insertMention(const FileMentionEntry& entry)
{
    // The token was found in an earlier draft; splicing at offsets that no longer hold an
    // "@" and its query would cut into whatever the user typed since.
    if (!m_mentionToken || !m_mentionToken->matches(m_draft))
        return false;
    // Copied because the member is cleared below while start and end are still needed.
    const FileMentionToken token = *m_mentionToken;
    // Built before reset(): insertMentionAt() passes a reference into the controller's own list,
    // which a reset may change.
    const QString mention = FileMentionController::mentionText(entry);
    // With "see @ma now" and a token from 4 to 7, "see " and " now" are kept around the mention; a
    // mention of 10 characters puts the caret at 14.
    const QString text = m_draft.left(token.start) + mention + m_draft.mid(token.end);
    m_mentions->reset();
    setMentionToken(std::nullopt);
    applyMentionEdit(text, token.start + int(mention.size()));
    return true;
}

bool ComposerViewModel::insertMentionAt(int row)
{
    const QList<FileMentionEntry>& rows = m_mentions->entries();
    return row >= 0 && row < rows.size() && insertMention(rows.at(row));
}

bool ComposerViewModel::handleMentionCommand(FileMention::Command command)
{
    // An owner's handler replaces the built-in handling completely; even its false is returned as
    // it is.
    if (m_callbacks.onMentionCommand)
        return m_callbacks.onMentionCommand(command);
    if (command == FileMention::Command::accept) {
        // The pair holds the new text and the caret. An accept that yields no edit falls through
        // to handle() like the other commands.
        if (const auto accepted = m_mentions->acceptSelection(m_draft)) {
            applyMentionEdit(accepted->first, accepted->second);
            return true;
        }
    }
    return m_mentions->handle(command);
}

void ComposerViewModel::refreshMentions()
{
    if (m_holdMentions)
        return;
    m_mentions->update(m_draft, m_caret, m_workspacePath);
}

void ComposerViewModel::applyMentionEdit(const QString& text, int caret)
{
    // Text and caret move together: a look between the two would find the old token.
    {
        // The flag makes refreshMentions() return early inside writeDraft() and setCaret(). The
        // rollback restores it when this block ends, so the call below gets through and sees both
        // changes at once.
        const QScopedValueRollback holding(m_holdMentions, true);
        writeDraft(text);
        setCaret(caret);
    }
    refreshMentions();
    requestFocus();
}
void ComposerViewModel::requestFocus()
{
    // A counter rather than a flag, so a second request is a change as well, even if nothing
    // happened in between.
    ++m_focusToken;
    emit focusTokenChanged();
}

ComposerPickerRow ComposerViewModel::pickerRow(PickerStyle style) const
{
    ComposerPickerInputs in;
    in.capabilities = m_configuration.capabilities;
    in.engine = m_engine;
    in.hasProviders = !m_providers.isEmpty();
    in.threadHasItems = m_thread.hasItems;
    in.model = m_thread.model;
    // Callbacks are reduced to whether they are set, so the row rules never see or call the
    // functions themselves.
    in.canSetProvider = bool(m_callbacks.onSetProvider);
    in.canSetModel = bool(m_callbacks.onSetModel);
    in.canSetProviderOption = bool(m_callbacks.onSetProviderOption);
    in.canSetMode = bool(m_callbacks.onSetMode);
    in.canSetPlan = bool(m_callbacks.onSetPlan);
    return ComposerPickerRow::of(in, style);
}

ComposerPickerSet ComposerViewModel::pickers(PickerStyle style) const
{
    const ComposerPickerRow row = pickerRow(style);
    ComposerPickerSet set;
    if (row.provider)
        set.provider = ProviderPicker{m_providers, m_engine, row.providerEnabled, row.compact, row.iconOnly,
                                      m_callbacks.onSetProvider};
    // An agent without a profile can still get a provider picker, but model, traits and mode take
    // their choices from the profile and stay empty.
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(m_engine);
    if (profile && row.model)
        set.model = ModelPicker{m_engine, *profile, profile->models, m_thread.model, row.iconOnly, m_callbacks.onSetModel};
    if (profile && row.traits) {
        // If the id resolves to no model there are no descriptors to show, so traits stays empty
        // although the row allows it.
        if (const std::optional<ChatModelOption> model = profile->resolvedModel(m_thread.model))
            set.traits = ProviderTraitsPicker{*model, model->optionDescriptors, m_settings.providerOptions, row.iconOnly,
                                              m_callbacks.onSetProviderOption};
    }
    set.divider = row.divider;
    if (profile && row.mode)
        set.mode = ModePicker{profile->modes, m_settings.mode, row.compact, row.iconOnly, m_callbacks.onSetMode};
    set.plan = row.plan;
    return set;
}

int ComposerViewModel::chooseFooter(const QVariantList& idealWidths, double offered) const
{
    QElapsedTimer timer;
    timer.start();
    // A footer that is not adaptive keeps choice 0 and never reads the widths.
    int choice = 0;
    if (adaptiveFooter()) {
        QList<double> widths;
        widths.reserve(idealWidths.size());
        for (const QVariant& w : idealWidths)
            widths.append(w.toDouble());
        choice = ComposerFooter::choose(widths, offered);
    }
    // Nanoseconds become milliseconds: 250000 gives 0.25. The two labels keep the timings of
    // adaptive and fixed footers apart.
    ModeSwitchTrace::addTiming(adaptiveFooter() ? QStringView(u"composer.footer.adaptive")
                                                 : QStringView(u"composer.footer.fixed"),
                               double(timer.nsecsElapsed()) / 1e6);
    return choice;
}

} // namespace qv
