/*
 * Holds the editing state behind the memory pane and turns each user action into a change of the
 * stored file. commitEdit, deleteEntry, restoreLastDeleted and addNewNote all load a fresh ledger,
 * alter it and hand the whole text to write(), and all but deleting test the cap in between. Raw
 * editing skips the ledger and works on the file's exact text, guarded by a baseline taken when it
 * began. Entry and raw mode share one draft, so beginning either replaces what it held.
 */
#include "agents/memory/MemoryEditor.h"

#include "agents/mind/AgentMindStore.h"
#include "ui/kit/Formatting.h"

namespace qv {

using namespace Qt::StringLiterals;

MemoryEditor::MemoryEditor(AgentMindStore* store, QUuid profileID, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_profileID(profileID)
{
}

void MemoryEditor::setDraft(const QString& draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit changed();
}

void MemoryEditor::setNewNote(const QString& note)
{
    if (m_newNote == note)
        return;
    m_newNote = note;
    emit changed();
}

// Changes state without emitting changed(), so callers emit once their own fields are set. Leaving
// out the entry clears the edited one, which is how each move out of entry mode forgets it.
void MemoryEditor::setMode(Mode mode, std::optional<MemoryLedger::Entry> entry)
{
    m_mode = mode;
    m_editedEntry = std::move(entry);
    if (mode != Mode::raw)
        m_rawSaveFailure.reset();
}

bool MemoryEditor::refusedByCap(const QStringList& entries)
{
    std::optional<QString> refusal = capRefusal(entries);
    if (!refusal)
        return false;
    m_lastCapRefusal = std::move(refusal);
    emit changed();
    return true;
}

// The limit itself is still allowed: with a limit of 2200, 2200 characters pass and 2201 are
// refused.
std::optional<QString> MemoryEditor::capRefusal(const QStringList& entries) const
{
    if (MemoryLedger::characterCount(entries) <= m_characterLimit)
        return std::nullopt;
    return u"At the "_s + compactCount(m_characterLimit) + u" cap \u2014 shorten or remove a "_s
        + (m_target == MemoryTarget::user ? u"fact"_s : u"note"_s) + u" first."_s;
}

// Without a store this gives an empty ledger; write() then returns false, so that empty ledger is
// not taken for a saved file.
MemoryLedger MemoryEditor::load()
{
    if (!m_store)
        return {};
    const AgentMind mind = m_store->loadMind(m_profileID);
    return MemoryLedger{MemoryLedger::parse(m_target == MemoryTarget::user ? mind.user : mind.memory)};
}

bool MemoryEditor::write(const MemoryLedger& ledger)
{
    return m_store && m_store->writeMemoryFile(ledger.text(), m_target, m_profileID);
}

void MemoryEditor::selectTarget(MemoryTarget target)
{
    if (target == m_target)
        return;
    m_target = target;
    resetState();
}

// Forgetting the last deletion matters when the file or agent changes, since an undo would
// otherwise insert the old file's entry into the new one. The profile, target and character limit
// are kept.
void MemoryEditor::resetState()
{
    setMode(Mode::browsing);
    m_draft.clear();
    m_newNote.clear();
    m_lastDeleted.reset();
    m_lastCapRefusal.reset();
    m_rawBaseline.reset();
    emit changed();
}

void MemoryEditor::beginEditing(qsizetype index, const QString& text)
{
    m_draft = text;
    setMode(Mode::entry, MemoryLedger::Entry{index, text});
    m_lastCapRefusal.reset();
    emit changed();
}

void MemoryEditor::abandonEdit()
{
    if (m_mode != Mode::entry)
        return;
    setMode(Mode::browsing);
    emit changed();
}

// True only when the changed text was written. An unchanged draft, an entry no longer found, a cap
// refusal and a failed write all give false, with entry mode already over.
bool MemoryEditor::commitEdit()
{
    if (m_mode != Mode::entry || !m_editedEntry)
        return false;
    // A copy is needed because setMode() clears m_editedEntry. Mode also changes before the
    // signal, so a slot that calls commitEdit() again returns at the first check.
    const MemoryLedger::Entry edited = *m_editedEntry;
    // The edit ends whatever follows.
    setMode(Mode::browsing);
    emit changed();
    if (m_draft == edited.text)
        return false;
    MemoryLedger ledger = load();
    if (!ledger.updateEntry(edited.index, edited.text, m_draft))
        return false;
    if (refusedByCap(ledger.entries))
        return false;
    return write(ledger);
}

// There is no cap check, so an entry can be removed even from a file that stays over its limit
// afterwards.
bool MemoryEditor::deleteEntry(qsizetype index, const QString& text)
{
    MemoryLedger ledger = load();
    const std::optional<qsizetype> found = ledger.locate(index, text);
    if (!found)
        return false;
    const QString removed = ledger.entries.takeAt(*found);
    if (!write(ledger))
        return false;
    m_lastDeleted = DeletedItem{*found, removed};
    emit changed();
    return true;
}

bool MemoryEditor::restoreLastDeleted()
{
    if (!m_lastDeleted)
        return false;
    MemoryLedger ledger = load();
    // The file may have shrunk since the deletion: an entry taken from index 4 goes back at 2, the
    // end, when only two entries remain.
    ledger.insert(m_lastDeleted->text, std::min(m_lastDeleted->index, ledger.entries.size()));
    if (refusedByCap(ledger.entries))
        return false;
    if (!write(ledger))
        return false;
    // Cleared only after a successful write, so a refused or failed undo can be tried again.
    m_lastDeleted.reset();
    emit changed();
    return true;
}

bool MemoryEditor::addNewNote()
{
    const QString text = m_newNote.trimmed();
    if (text.isEmpty())
        return false;
    MemoryLedger ledger = load();
    ledger.appendIfNew(text);
    if (refusedByCap(ledger.entries))
        return false;
    if (!write(ledger))
        return false;
    m_newNote.clear();
    m_lastCapRefusal.reset();
    emit changed();
    return true;
}

// Reads the text directly instead of through load(), because the draft and the baseline must be
// the file as stored and not a parsed and rejoined ledger.
void MemoryEditor::beginRawEditing()
{
    QString text;
    if (m_store) {
        const AgentMind mind = m_store->loadMind(m_profileID);
        text = m_target == MemoryTarget::user ? mind.user : mind.memory;
    }
    m_draft = text;
    m_rawBaseline = text;
    setMode(Mode::raw);
    m_lastCapRefusal.reset();
    emit changed();
}

bool MemoryEditor::saveRaw()
{
    if (m_mode != Mode::raw)
        return false;
    // Unlike write(), this passes the baseline along, and the draft goes as typed with no cap
    // check here.
    if (m_store && m_store->writeMemoryFile(m_draft, m_target, m_profileID, m_rawBaseline)) {
        m_rawBaseline.reset();
        setMode(Mode::browsing);
        emit changed();
        return true;
    }
    // Refused (the file changed since raw editing began) or failed: the typed text stays on
    // screen with the reason, and the baseline stays, so saving again is refused for as long
    // as the file on disk still differs from what the user started from.
    m_rawSaveFailure = m_store && m_store->lastWriteFailure() ? *m_store->lastWriteFailure()
                                                              : u"The file could not be saved."_s;
    emit changed();
    return false;
}

void MemoryEditor::cancelRaw()
{
    if (m_mode != Mode::raw)
        return;
    m_rawBaseline.reset();
    setMode(Mode::browsing);
    emit changed();
}

} // namespace qv
