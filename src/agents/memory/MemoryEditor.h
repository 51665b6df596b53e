#pragma once

#include "agents/MemoryLedger.h"
#include "agents/MemoryTarget.h"
#include "agents/mind/AgentMindStore.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace qv {



// What the memory pane of one standing agent is doing with the file it shows: browsing its
// entries, editing one entry, or editing the whole file as text; the add field's text; the
// last deleted entry (one level of undo); and the last change the cap refused.
//
// Every change takes the same road: read the file fresh through the mind store, apply one
// ledger rule, check the cap, write the whole file back through the store. An agent writing
// at the same time is therefore never overwritten: an entry it changed is no longer found,
// and a raw save is checked against the text raw editing began from.
//
// Main thread; every operation runs to its end synchronously.
class MemoryEditor : public QObject {
    Q_OBJECT
public:
    enum class Mode { browsing, entry, raw };
    struct DeletedItem {
        qsizetype index = 0;
        QString text;
        bool operator==(const DeletedItem&) const = default;
    };

    static constexpr qsizetype kDefaultCharacterLimit = 2200;

    MemoryEditor(AgentMindStore* store, QUuid profileID, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    // The entry being edited, as it was when editing began (in entry mode).
    const std::optional<MemoryLedger::Entry>& editedEntry() const { return m_editedEntry; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const QString& newNote() const { return m_newNote; }
    void setNewNote(const QString& note);
    const std::optional<DeletedItem>& lastDeleted() const { return m_lastDeleted; }
    const std::optional<QString>& lastCapRefusal() const { return m_lastCapRefusal; }
    MemoryTarget target() const { return m_target; }
    const QUuid& profileID() const { return m_profileID; }
    void setProfileID(const QUuid& id) { m_profileID = id; }
    qsizetype characterLimit() const { return m_characterLimit; }
    void setCharacterLimit(qsizetype limit) { m_characterLimit = limit; }
    const std::optional<QString>& rawBaseline() const { return m_rawBaseline; }
    // Why the last raw save did not land (the store's wording); cleared when raw mode ends.
    const std::optional<QString>& rawSaveFailure() const { return m_rawSaveFailure; }
    AgentMindStore* store() const { return m_store; }

    void selectTarget(MemoryTarget target);
    void resetState();
    void beginEditing(qsizetype index, const QString& text);
    // Leaves entry mode without writing.
    void abandonEdit();
    bool commitEdit();
    bool deleteEntry(qsizetype index, const QString& text);
    bool restoreLastDeleted();
    bool addNewNote();
    void beginRawEditing();
    // Writes the draft verbatim if the file is still as it was when raw editing began. A
    // save the store refuses or that fails keeps raw mode and the draft, so nothing typed is
    // lost and nothing on disk is overwritten unseen.
    bool saveRaw();
    // Leaves raw mode for the file as stored, writing nothing.
    void cancelRaw();
    // The refusal when the entries exceed the cap: "At the 2.2k cap — shorten or remove a
    // note first." (or "fact" for USER.md).
    std::optional<QString> capRefusal(const QStringList& entries) const;

signals:
    // Any published field: mode, draft, newNote, lastDeleted, lastCapRefusal, target.
    void changed();

private:
    MemoryLedger load();
    bool write(const MemoryLedger& ledger);
    void setMode(Mode mode, std::optional<MemoryLedger::Entry> entry = std::nullopt);
    // Publishes the refusal when the entries exceed the cap.
    bool refusedByCap(const QStringList& entries);

    QPointer<AgentMindStore> m_store;
    QUuid m_profileID;
    Mode m_mode = Mode::browsing;
    std::optional<MemoryLedger::Entry> m_editedEntry;
    QString m_draft;
    QString m_newNote;
    std::optional<DeletedItem> m_lastDeleted;
    std::optional<QString> m_lastCapRefusal;
    MemoryTarget m_target = MemoryTarget::memory;
    qsizetype m_characterLimit = kDefaultCharacterLimit;
    std::optional<QString> m_rawBaseline;
    std::optional<QString> m_rawSaveFailure;
};

} // namespace qv
