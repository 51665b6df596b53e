#pragma once

#include "app/store/JSONStoreFile.h"
#include "base/AtomicFile.h"
#include "base/Expected.h"
#include "base/QueuedLink.h"
#include "base/SerialQueue.h"
#include "prompts/SavedPrompt.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// Writes one document to the library's file; runs on the store's save queue, never on the
// GUI thread. Answers the bytes written.
using PromptLibraryWriter = std::function<Expected<qint64, SaveError>(const PromptLibraryDocument&)>;

// The only owner of "prompts.json". It reads the file once when created, keeps the prompts
// in display order (latest update first, then by title) and applies every accepted change
// in memory at once. The whole file is then encoded and written on the store's own queue;
// the answer comes back on the GUI thread, and a failed save puts the list back as it was.
// One save runs at a time: a change asked for while one is running is refused, so a
// rollback can never undo a later change.
class PromptLibraryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY isReadOnlyChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(QString lastPersistenceError READ lastPersistenceErrorText NOTIFY lastPersistenceErrorChanged)

public:
    static constexpr qsizetype kPromptLimit = 500;

    // Called on the GUI thread once the save of an accepted change has answered: nothing on
    // success, the refusal (and the change already rolled back) on failure.
    using SaveReply = std::function<void(std::optional<PromptLibraryError>)>;

    // `writer` replaces the file write (tests hold a save with it); by default the document
    // goes through the file's atomic, owner-only save.
    explicit PromptLibraryStore(const QUrl& fileURL, PromptLibraryWriter writer = {}, QObject* parent = nullptr);
    ~PromptLibraryStore() override;

    const QList<SavedPrompt>& prompts() const { return m_prompts; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    QString lastPersistenceErrorText() const { return m_lastPersistenceError.value_or(QString()); }
    bool isReadOnly() const { return m_isReadOnly; }
    bool isSaving() const { return m_saving; }
    const JSONStoreFile& file() const { return m_file; }

    // A refusal comes back at once and changes nothing; an accepted change is in `prompts`
    // on return and `reply` reports its save.
    Expected<SavedPrompt, PromptLibraryError> add(const QString& title, const QString& content, const QDateTime& now,
                                                  SaveReply reply = {});
    Expected<Ok, PromptLibraryError> update(const QUuid& id, const QString& title, const QString& content,
                                            const QDateTime& now, SaveReply reply = {});
    // Removing an id that is not held writes nothing; `reply` is then called at once.
    Expected<Ok, PromptLibraryError> remove(const QUuid& id, SaveReply reply = {});

    // The name check's fold: decomposed, combining marks dropped, case folded.
    static QString foldedTitle(const QString& title);

signals:
    void promptsChanged();
    void lastPersistenceErrorChanged();
    void isReadOnlyChanged();
    void isSavingChanged();

private:
    std::optional<PromptLibraryError> refuseChange() const;
    std::optional<PromptLibraryError> ensureUniqueTitle(const QString& title, const std::optional<QUuid>& except) const;
    void sortPrompts();
    void save(QList<SavedPrompt> previous, SaveReply reply);
    void finishSave(const Expected<qint64, SaveError>& written, QList<SavedPrompt> previous, const SaveReply& reply);
    void setLastPersistenceError(std::optional<QString> text);

    JSONStoreFile m_file;
    PromptLibraryWriter m_writer;
    QList<SavedPrompt> m_prompts;
    std::optional<QString> m_lastPersistenceError;
    bool m_isReadOnly = false;
    bool m_saving = false;
    std::shared_ptr<QueuedLink<PromptLibraryStore>> m_link;
    SerialQueue m_queue;
};

} // namespace qv
