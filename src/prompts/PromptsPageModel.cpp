/*
 * Runs the prompts page: it opens and closes the editor and the delete question, passes changes to
 * the store and picks the error text to show. Row actions read m_rows, which setStore creates, so
 * a store must be set before they are used. savePrompt and confirmDelete give the store a callback
 * that remembers the current m_generation; when the save answers, it closes the editor or the
 * question only if that number still matches.
 */
#include "prompts/PromptsPageModel.h"

#include "base/GraphemeText.h"
#include "ui/kit/ContextMenuItem.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

namespace qv {

namespace {

bool writeSystemClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // setText reports nothing, so the text is read back to notice a failure. Clearing first keeps
    // an equal text already on the clipboard from passing for a new write.
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

} // namespace

PromptsPageModel::PromptsPageModel(QObject* parent)
    : QObject(parent)
    , m_clipboard(&writeSystemClipboard)
{
}

PromptsPageModel::~PromptsPageModel() = default;

void PromptsPageModel::setStore(PromptLibraryStore* store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    PromptListModel* old = m_rows;
    // The new model connects to promptsChanged before the page does, so it has already reloaded
    // when stateChanged makes the QML read count again.
    m_rows = new PromptListModel(store, this);
    m_rows->setCopiedID(m_copiedPromptID);
    if (m_store) {
        connect(m_store, &PromptLibraryStore::promptsChanged, this, &PromptsPageModel::stateChanged);
        connect(m_store, &PromptLibraryStore::lastPersistenceErrorChanged, this, &PromptsPageModel::stateChanged);
        connect(m_store, &PromptLibraryStore::isSavingChanged, this, &PromptsPageModel::stateChanged);
        connect(m_store, &PromptLibraryStore::isReadOnlyChanged, this, &PromptsPageModel::stateChanged);
    }
    emit storeChanged();
    emit stateChanged();
    // The old model goes only after storeChanged has let the views move to the new one.
    if (old)
        old->deleteLater();
}

void PromptsPageModel::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

QString PromptsPageModel::deleteQuestion() const
{
    if (!m_confirmingDelete)
        return tr("Delete prompt?");
    return tr("Delete \"%1\"?").arg(m_confirmingDelete->title);
}

QString PromptsPageModel::copiedPromptIDText() const
{
    return m_copiedPromptID ? m_copiedPromptID->toString(QUuid::WithoutBraces) : QString();
}

std::optional<QString> PromptsPageModel::visibleError() const
{
    if (m_actionError)
        return m_actionError;
    const std::optional<QString> persistence = m_store ? m_store->lastPersistenceError() : std::nullopt;
    if (persistence == m_dismissedPersistenceError)
        return std::nullopt;
    return persistence;
}

bool PromptsPageModel::canSave(const QString& title, const QString& content)
{
    // The title is counted with its surrounding spaces, while validate trims it first, so this
    // test can be stricter than the store's.
    return !title.trimmed().isEmpty() && GraphemeText::count(title) <= SavedPrompt::kTitleLimit && !content.trimmed().isEmpty()
        && (content.size() <= SavedPrompt::kContentLimit || GraphemeText::count(content) <= SavedPrompt::kContentLimit);
}

void PromptsPageModel::setActionError(std::optional<QString> text)
{
    m_actionError = std::move(text);
}

void PromptsPageModel::beginCreating()
{
    m_actionError.reset();
    m_copiedPromptID.reset();
    m_rows->setCopiedID(std::nullopt);
    m_editing.reset();
    m_isCreating = true;
    // The answer to a save started from an earlier editor now finds a different number and leaves
    // this one open.
    ++m_generation;
    emit stateChanged();
}

void PromptsPageModel::beginEditing(int row)
{
    const std::optional<SavedPrompt> prompt = m_rows->promptAt(row);
    if (!prompt)
        return;
    m_actionError.reset();
    m_copiedPromptID.reset();
    m_rows->setCopiedID(std::nullopt);
    m_editing = prompt;
    m_isCreating = false;
    ++m_generation;
    emit stateChanged();
}

void PromptsPageModel::copyPrompt(int row)
{
    const std::optional<SavedPrompt> prompt = m_rows->promptAt(row);
    if (!prompt)
        return;
    // A failed copy keeps the earlier mark. m_generation is left alone, since neither the editor
    // nor the question changes.
    if (m_clipboard(prompt->content)) {
        m_copiedPromptID = prompt->id;
        m_rows->setCopiedID(m_copiedPromptID);
        m_actionError.reset();
    } else {
        m_actionError = kCopyFailed;
    }
    emit stateChanged();
}

void PromptsPageModel::requestDelete(int row)
{
    const std::optional<SavedPrompt> prompt = m_rows->promptAt(row);
    if (!prompt)
        return;
    m_confirmingDelete = prompt;
    ++m_generation;
    emit stateChanged();
}

void PromptsPageModel::cancelDelete()
{
    if (isSaving())
        return;
    m_confirmingDelete.reset();
    ++m_generation;
    emit stateChanged();
}

void PromptsPageModel::confirmDelete()
{
    if (!m_confirmingDelete || !m_store || isSaving())
        return;
    // A copy is needed because finish clears m_confirmingDelete, and finish runs inside remove
    // when the id is already gone.
    const SavedPrompt prompt = *m_confirmingDelete;
    const int generation = m_generation;
    QPointer<PromptsPageModel> self(this);
    auto finish = [self, prompt, generation](std::optional<PromptLibraryError> failure) {
        if (!self)
            return;
        if (failure) {
            self->m_actionError = failure->message;
        } else {
            // The mark goes only on success; after a failed save the prompt is back in the list
            // and keeps it.
            if (self->m_copiedPromptID == prompt.id) {
                self->m_copiedPromptID.reset();
                self->m_rows->setCopiedID(std::nullopt);
            }
            self->m_actionError.reset();
        }
        // The question closes on failure too, unlike the editor. If it was confirmed at generation
        // 4 and another was opened meanwhile, the number is 5 and the newer question stays.
        if (self->m_generation == generation) {
            self->m_confirmingDelete.reset();
            ++self->m_generation;
        }
        emit self->stateChanged();
    };
    // A refused change does not call its reply, so finish is run by hand below.
    auto accepted = m_store->remove(prompt.id, finish);
    if (!accepted)
        finish(accepted.error());
    else
        emit stateChanged();
}

bool PromptsPageModel::savePrompt(const QString& title, const QString& content)
{
    if (!m_store || isSaving())
        return false;
    const int generation = m_generation;
    QPointer<PromptsPageModel> self(this);
    auto finish = [self, generation](std::optional<PromptLibraryError> failure) {
        if (!self)
            return;
        if (failure) {
            self->m_actionError = failure->message;
        } else {
            self->m_actionError.reset();
            // After a failure the editor stays open with the typed text, ready for another try.
            // After a success it closes only if no other editor or question has been opened since.
            if (self->m_generation == generation) {
                self->m_editing.reset();
                self->m_isCreating = false;
                ++self->m_generation;
            }
        }
        emit self->stateChanged();
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<PromptLibraryError> refusal;
    // With no prompt being edited, the texts become a new one.
    if (m_editing) {
        auto result = m_store->update(m_editing->id, title, content, now, finish);
        if (!result)
            refusal = result.error();
    } else {
        auto result = m_store->add(title, content, now, finish);
        if (!result)
            refusal = result.error();
    }
    // A refusal comes before any save and does not reach finish, so its message is set here and
    // the editor stays open.
    if (refusal) {
        m_actionError = refusal->message;
        emit stateChanged();
        return false;
    }
    emit stateChanged();
    return true;
}

void PromptsPageModel::cancelEditing()
{
    if (isSaving())
        return;
    m_editing.reset();
    m_isCreating = false;
    ++m_generation;
    emit stateChanged();
}

void PromptsPageModel::dismissError()
{
    m_actionError.reset();
    // A failed save leaves the same text in both places, so clearing the action error alone would
    // bring the store's copy up in its place.
    m_dismissedPersistenceError = m_store ? m_store->lastPersistenceError() : std::nullopt;
    emit stateChanged();
}

ContextMenuPresenter& PromptsPageModel::presenter() const
{
    // m_presenter is a QPointer, so once a presenter set here is destroyed the shared one takes
    // over.
    return m_presenter ? *m_presenter : ContextMenuPresenter::shared();
}

ContextMenuSpec PromptsPageModel::menuSpec(int row)
{
    if (!m_rows->promptAt(row))
        return {};
    QPointer<PromptsPageModel> self(this);
    // An action may be called after the page is gone, so each holds a guarded pointer and then
    // does nothing.
    auto bound = [self, row](void (PromptsPageModel::*action)(int)) {
        return [self, row, action] {
            if (self)
                (self.data()->*action)(row);
        };
    };
    ContextMenuItem remove = ContextMenuItem::make(QT_TR_NOOP("Delete"), "trash", std::nullopt, bound(&PromptsPageModel::requestDelete));
    remove.role = ContextMenuItem::Role::destructive;
    ContextMenuSpec spec;
    spec.sections = {{ContextMenuItem::make(QT_TR_NOOP("Copy prompt"), "doc.on.doc", std::nullopt, bound(&PromptsPageModel::copyPrompt)),
                      ContextMenuItem::make(QT_TR_NOOP("Edit"), "pencil", std::nullopt, bound(&PromptsPageModel::beginEditing))},
                     {remove}};
    return spec;
}

void PromptsPageModel::openMenu(int row, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!window)
        return;
    ContextMenuSpec spec = menuSpec(row);
    if (spec.sections.isEmpty())
        return;
    presenter().present(std::move(spec), window, m_theme.data(), [] {}, point, source);
}

} // namespace qv
