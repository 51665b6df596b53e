#pragma once

#include "prompts/PromptLibraryStore.h"
#include "prompts/PromptListModel.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The Prompts page's state and every one of its actions; the QML only lays it out. All
// state starts afresh with each page. A change goes to the store, which applies it at once
// and saves it off the GUI thread: meanwhile the editor (or the delete question) stays open
// with its button disabled, and it closes only once the save has answered.
class PromptsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PromptLibraryStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QAbstractItemModel* prompts READ prompts NOTIFY storeChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool isEditorOpen READ isEditorOpen NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY stateChanged)
    Q_PROPERTY(QString editorContent READ editorContent NOTIFY stateChanged)
    Q_PROPERTY(bool isConfirmingDelete READ isConfirmingDelete NOTIFY stateChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY stateChanged)
    Q_PROPERTY(QString copiedPromptID READ copiedPromptIDText NOTIFY stateChanged)
    Q_PROPERTY(QString actionError READ actionErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString visibleError READ visibleErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)

public:
    static inline const QString kCopyFailed = QStringLiteral("The prompt could not be copied to the clipboard.");

    // Puts text on the clipboard and answers whether it reads back the same.
    using ClipboardWriter = std::function<bool(const QString&)>;

    explicit PromptsPageModel(QObject* parent = nullptr);
    ~PromptsPageModel() override;

    PromptLibraryStore* store() const { return m_store.data(); }
    void setStore(PromptLibraryStore* store);
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    QAbstractItemModel* prompts() const { return m_rows; }
    PromptListModel* rows() const { return m_rows; }
    void setClipboardWriter(ClipboardWriter writer) { m_clipboard = std::move(writer); }
    void setPresenter(ContextMenuPresenter* presenter) { m_presenter = presenter; }

    int count() const { return m_rows ? m_rows->rowCount() : 0; }
    bool isEditorOpen() const { return m_isCreating || m_editing.has_value(); }
    bool isCreating() const { return m_isCreating; }
    const std::optional<SavedPrompt>& editing() const { return m_editing; }
    QString editorTitle() const { return m_editing ? m_editing->title : QString(); }
    QString editorContent() const { return m_editing ? m_editing->content : QString(); }
    bool isConfirmingDelete() const { return m_confirmingDelete.has_value(); }
    QString deleteQuestion() const;
    const std::optional<QUuid>& copiedPromptID() const { return m_copiedPromptID; }
    QString copiedPromptIDText() const;
    const std::optional<QString>& actionError() const { return m_actionError; }
    QString actionErrorText() const { return m_actionError.value_or(QString()); }
    // The strip's message: the last failed action, else the store's persistence problem
    // unless the user dismissed exactly that text.
    std::optional<QString> visibleError() const;
    QString visibleErrorText() const { return visibleError().value_or(QString()); }
    bool isReadOnly() const { return m_store && m_store->isReadOnly(); }
    bool isSaving() const { return m_store && m_store->isSaving(); }

    // The editor's save button: both texts hold something and fit, as typed.
    Q_INVOKABLE static bool canSave(const QString& title, const QString& content);

    Q_INVOKABLE void beginCreating();
    Q_INVOKABLE void beginEditing(int row);
    Q_INVOKABLE void copyPrompt(int row);
    Q_INVOKABLE void requestDelete(int row);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // False when the store refused at once; otherwise the editor closes once the save succeeds.
    Q_INVOKABLE bool savePrompt(const QString& title, const QString& content);
    Q_INVOKABLE void cancelEditing();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void openMenu(int row, QPointF point, QQuickWindow* window, QQuickItem* source = nullptr);

    ContextMenuSpec menuSpec(int row);

signals:
    void storeChanged();
    void themeChanged();
    void stateChanged();

private:
    void setActionError(std::optional<QString> text);
    ContextMenuPresenter& presenter() const;

    QPointer<PromptLibraryStore> m_store;
    QPointer<ThemePalette> m_theme;
    PromptListModel* m_rows = nullptr;
    ClipboardWriter m_clipboard;
    QPointer<ContextMenuPresenter> m_presenter;
    std::optional<SavedPrompt> m_editing;
    bool m_isCreating = false;
    std::optional<SavedPrompt> m_confirmingDelete;
    std::optional<QUuid> m_copiedPromptID;
    std::optional<QString> m_actionError;
    std::optional<QString> m_dismissedPersistenceError;
    // Bumped whenever the editor or the question opens or closes, so the answer of a save
    // started from an earlier one changes nothing it no longer owns.
    int m_generation = 0;
};

} // namespace qv
