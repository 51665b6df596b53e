/*
 * Derives what the memory pane displays from the store's mind and the editor's state, and forwards
 * user actions to the editor. Signals from the editor and the store lead to publish(), which
 * refreshes the rows and then emits changed(), the one notification behind all the changing
 * properties. Little is cached: entries, usage and status text are worked out again on each read.
 * MemoryRowsModel flattens the clustered entries into heading and entry rows and asks the pane for
 * hover and editing state.
 */
#include "agents/memory/MemoryPaneModel.h"

#include "agents/mind/AgentMindStore.h"
#include "base/TextTrim.h"
#include "ui/kit/Formatting.h"

#include <cmath>

namespace qv {

using namespace Qt::StringLiterals;

MemoryPaneModel::MemoryPaneModel(AgentMindStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_editor(new MemoryEditor(store, QUuid(), this))
    , m_rows(new MemoryRowsModel(this, this))
{
    // The editor's change may be a switch of file, which has a different cap, so the limit is
    // brought up to date before anything is published. Setting it emits nothing, so this does not
    // loop.
    connect(m_editor, &MemoryEditor::changed, this, [this] {
        updateLimit();
        publish();
    });
    if (store) {
        connect(store, &AgentMindStore::mindsChanged, this, &MemoryPaneModel::publish);
        connect(store, &AgentMindStore::lastWriteFailureChanged, this, &MemoryPaneModel::publish);
    }
}

MemoryPaneModel::~MemoryPaneModel() = default;

void MemoryPaneModel::publish()
{
    // Rows come first, so that handlers of changed() already find them matching the other
    // properties.
    m_rows->refresh();
    emit changed();
}

// For the agent already shown, only the name and budget are updated; drafts, hover, focus and the
// chosen file stay.
void MemoryPaneModel::setAgent(const QUuid& id, const QString& name, std::optional<qint64> memoryBudget)
{
    const bool newAgent = id != m_agent;
    m_agent = id;
    m_name = name;
    m_memoryBudget = memoryBudget;
    if (newAgent) {
        m_editor->setProfileID(id);
        m_hoveringRow.reset();
        // Reset directly and not through setFocus(), which would commit an open edit while the
        // editor already points at the new agent's profile.
        m_focus.reset();
        m_editor->selectTarget(MemoryTarget::memory);
        // selectTarget() does nothing when the notes are already selected, so the reset has to be
        // asked for separately.
        m_editor->resetState();
        // Called for its effect on the store; the result is unused because entries() reads through
        // mind().
        if (m_store)
            m_store->loadMind(id);
    }
    updateLimit();
    publish();
}

void MemoryPaneModel::updateLimit()
{
    m_editor->setCharacterLimit(cap());
}

// Uses the store's mind(), while the editor calls loadMind() before each change. No store or no
// mind yet counts as no entries.
QStringList MemoryPaneModel::entries() const
{
    const std::optional<AgentMind> mind = m_store ? m_store->mind(m_agent) : std::nullopt;
    if (!mind)
        return {};
    return MemoryLedger::parse(m_editor->target() == MemoryTarget::user ? mind->user : mind->memory);
}

qsizetype MemoryPaneModel::cap() const
{
    if (m_editor->target() == MemoryTarget::user)
        return kUserCap;
    return qsizetype(m_memoryBudget.value_or(MemoryEditor::kDefaultCharacterLimit));
}

// Can exceed 1 for a file over its cap: 2750 characters against 1375 give 2.0. A limit below 1
// gives 0 and avoids dividing by zero.
double MemoryPaneModel::fraction() const
{
    const qsizetype limit = cap();
    return limit < 1 ? 0.0 : double(used()) / double(limit);
}

// The first reason that applies wins: a refused change, a failed raw save, the store's last write
// failure, then a file over its cap. Only without any of these does the ordinary description
// appear.
QString MemoryPaneModel::statusLine() const
{
    if (m_editor->lastCapRefusal())
        return *m_editor->lastCapRefusal();
    if (m_editor->rawSaveFailure())
        return *m_editor->rawSaveFailure();
    if (m_store && m_store->lastWriteFailure())
        return *m_store->lastWriteFailure();
    const bool user = m_editor->target() == MemoryTarget::user;
    if (over())
        return u"At the cap \u2014 shorten or remove a "_s + (user ? u"fact"_s : u"note"_s) + u" before adding another."_s;
    if (hasEntries())
        return user ? u"What "_s + m_name + u" should already know about you."_s
                    : u"What "_s + m_name + u" carries between chats."_s;
    return user ? m_name + u" doesn't know anything about you yet. Preferences, names, how you like work."_s
                : m_name + u" hasn't remembered anything yet. Add a convention, a decision and why."_s;
}

// Must stay in step with statusLine(): these are the same four conditions that select its warning
// texts.
bool MemoryPaneModel::statusIsWarning() const
{
    return over() || m_editor->lastCapRefusal() || m_editor->rawSaveFailure() || (m_store && m_store->lastWriteFailure());
}

QString MemoryPaneModel::countText() const
{
    return compactCount(used()) + u" of "_s + compactCount(cap());
}

QString MemoryPaneModel::budgetTooltip() const
{
    if (over())
        return u"This file is over its "_s + compactCount(cap())
            + u" cap \u2014 new writes are refused until something is shortened or removed."_s;
    return u"Hard size cap for this file. Notes is set in Settings; About you is fixed at "_s + compactCount(kUserCap) + u"."_s;
}

bool MemoryPaneModel::showsAddButton() const
{
    // Line breaks count as content here; only spaces and tabs do not.
    return !trimmedSpacesAndTabs(m_editor->newNote()).isEmpty();
}

QString MemoryPaneModel::addPlaceholder() const
{
    return m_editor->target() == MemoryTarget::user ? u"How you like work, a name, a constraint\u2026"_s
                                                    : u"A convention, a decision and why\u2026"_s;
}

QString MemoryPaneModel::rawTitle() const
{
    return m_editor->target() == MemoryTarget::user ? u"Editing who you are"_s : u"Editing notes"_s;
}

QString MemoryPaneModel::modeName() const
{
    switch (m_editor->mode()) {
    case MemoryEditor::Mode::browsing: return u"browsing"_s;
    case MemoryEditor::Mode::entry: return u"entry"_s;
    case MemoryEditor::Mode::raw: return u"raw"_s;
    }
    return {};
}

QString MemoryPaneModel::targetName() const
{
    return rawValue(m_editor->target());
}

QString MemoryPaneModel::tabLabel(MemoryTarget target)
{
    return target == MemoryTarget::user ? u"About you"_s : u"Notes"_s;
}

QString MemoryPaneModel::tabTooltip(MemoryTarget target)
{
    return target == MemoryTarget::user ? u"Facts about you \u2014 preferences, names, how you like work"_s
                                        : u"This agent's notes \u2014 conventions, decisions, environment"_s;
}

QString MemoryPaneModel::tabAccessibleLabel(MemoryTarget target) const
{
    const std::optional<AgentMind> mind = m_store ? m_store->mind(m_agent) : std::nullopt;
    // Counts the file of the tab asked about, which need not be the one on show; with no entries
    // the plain label is used.
    const qsizetype count = mind ? MemoryLedger::parse(target == MemoryTarget::user ? mind->user : mind->memory).size() : 0;
    return count > 0 ? tabLabel(target) + u", "_s + QString::number(count) : tabLabel(target);
}

QObject* MemoryPaneModel::rowsObject() const
{
    return m_rows;
}

// An unknown raw value is treated as the notes here and in the next two functions, whereas
// selectTarget() ignores it.
QString MemoryPaneModel::tabText(const QString& target) const
{
    return tabLabel(memoryTargetFromRawValue(target).value_or(MemoryTarget::memory));
}

QString MemoryPaneModel::tabHelp(const QString& target) const
{
    return tabTooltip(memoryTargetFromRawValue(target).value_or(MemoryTarget::memory));
}

QString MemoryPaneModel::tabAccessible(const QString& target) const
{
    return tabAccessibleLabel(memoryTargetFromRawValue(target).value_or(MemoryTarget::memory));
}

double MemoryPaneModel::hairlineFill(double width, double fraction)
{
    // The finite check comes first because std::clamp would let NaN through. For a width of 200, a
    // fraction of 0.5 gives 100, 1.4 gives 200, and 0 or NaN gives the minimum of 2.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return std::max(2.0, width * clamped);
}

QString MemoryPaneModel::hairlinePercent(double fraction)
{
    const double capped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Truncated, not rounded, so 0.999 reads as 99 percent and 100 appears only when the cap is
    // reached.
    return QString::number(qint64(std::trunc(capped * 100))) + u" percent"_s;
}

QString MemoryPaneModel::shownFilePath() const
{
    if (!m_store)
        return {};
    const AgentHome home = m_store->home(m_agent);
    return m_editor->target() == MemoryTarget::user ? home.userFile() : home.memoryFile();
}

void MemoryPaneModel::selectTarget(const QString& target)
{
    if (const std::optional<MemoryTarget> t = memoryTargetFromRawValue(target))
        m_editor->selectTarget(*t);
}

QString MemoryPaneModel::entryText(int index) const
{
    const QStringList shown = entries();
    return index >= 0 && index < shown.size() ? shown[index] : QString();
}

void MemoryPaneModel::beginEditing(int index)
{
    const QStringList shown = entries();
    if (index < 0 || index >= shown.size())
        return;
    // Editing begins before the focus moves, so setFocus() finds the focused row to be the edited
    // one and does not commit it.
    m_editor->beginEditing(index, shown[index]);
    setFocus(MemoryFocus{MemoryFocus::Kind::row, index});
}

void MemoryPaneModel::deleteEntry(int index)
{
    const QStringList shown = entries();
    // The shown text goes with the index so that the editor can check both against the freshly
    // loaded file.
    if (index >= 0 && index < shown.size())
        m_editor->deleteEntry(index, shown[index]);
}

bool MemoryPaneModel::add()
{
    if (!m_editor->addNewNote())
        return false;
    setFocus(MemoryFocus{MemoryFocus::Kind::add, -1});
    return true;
}

void MemoryPaneModel::reread()
{
    if (m_store)
        m_store->loadMind(m_agent);
}

void MemoryPaneModel::rowEntered(int index)
{
    m_hoveringRow = index;
    publish();
}

// Moving from row 1 to row 2 may report entering 2 and then leaving 1; the hover stays on 2.
void MemoryPaneModel::rowLeft(int index)
{
    // The next row's enter may come before this row's leave: only clear our own.
    if (m_hoveringRow != qsizetype(index))
        return;
    m_hoveringRow.reset();
    publish();
}

void MemoryPaneModel::setFocus(std::optional<MemoryFocus> focus)
{
    if (focus == m_focus)
        return;
    // Stored before any commit, because commitEdit() emits changed() synchronously and listeners
    // should already see the new focus.
    m_focus = focus;
    // Focus leaving the row being edited saves the edit; after an Escape, a commit or another
    // row's begin the editor is no longer editing that row, and nothing happens.
    const std::optional<MemoryLedger::Entry>& edited = m_editor->editedEntry();
    // While entry 2 is edited, focusing the add field, another row or nothing commits it; focusing
    // row 2 does not.
    if (m_editor->mode() == MemoryEditor::Mode::entry && edited
        && !(focus && focus->kind == MemoryFocus::Kind::row && focus->row == edited->index))
        m_editor->commitEdit();
    publish();
}

MemoryRowsModel::MemoryRowsModel(const MemoryPaneModel* pane, QObject* parent)
    : QAbstractListModel(parent)
    , m_pane(pane)
{
}

// A flat list: rows have no children, so a valid parent has none to count.
int MemoryRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MemoryRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const MemoryEditor* editor = m_pane->editor();
    // Worked out from the editor on each read and not stored in Row, so a change of mode alone
    // leaves the rows equal and refresh() needs no reset.
    const bool editing = !row.heading && editor->mode() == MemoryEditor::Mode::entry && editor->editedEntry()
        && editor->editedEntry()->index == row.index;
    switch (role) {
    case KindRole: return row.heading ? u"heading"_s : u"entry"_s;
    case EntryIndexRole: return int(row.index);
    case TextRole: return row.text;
    case Qt::DisplayRole:
    case BodyRole: return row.body;
    case EditingRole: return editing;
    // The heading test is needed because headings carry index -1, the same value hoveringRow()
    // returns when no row is hovered; without it all headings would then read as hovered.
    case HoveredRole: return !row.heading && !editing && m_pane->hoveringRow() == row.index;
    default: return {};
    }
}

QHash<int, QByteArray> MemoryRowsModel::roleNames() const
{
    return {{KindRole, "kind"}, {EntryIndexRole, "entryIndex"}, {TextRole, "text"},
            {BodyRole, "body"}, {EditingRole, "editing"}, {HoveredRole, "hovered"}};
}

void MemoryRowsModel::refresh()
{
    QList<Row> rows;
    const MemoryLedger ledger{m_pane->entries()};
    for (const MemoryLedger::Cluster& cluster : ledger.clusters()) {
        // A cluster without a heading adds only its entries; one with a heading and two entries
        // gives three rows, the first with index -1.
        if (cluster.heading)
            rows.append({true, -1, QString(), *cluster.heading});
        for (const MemoryLedger::Entry& entry : cluster.entries)
            rows.append({false, entry.index, entry.text, MemoryLedger::splitHeading(entry.text).body});
    }
    // publish() runs on each hover, focus and draft change, and a model reset makes a view rebuild
    // its delegates, including the field being typed in. So the reset is kept for rows that really
    // differ.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else if (!m_rows.isEmpty()) {
        // With equal rows only these two roles can have changed. An empty model is skipped because
        // it has no valid first and last index to report.
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {EditingRole, HoveredRole});
    }
}

} // namespace qv
