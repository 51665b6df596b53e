/*
 * Turns a captured conversation into one text packet and passes it, with the chosen agent, to a
 * delivery callback. The draft and the availability record decide the candidate list, the list
 * supplies the preselected destination, and the destination and the ask decide the packet. The
 * packet is built on each read and never stored, so the calls that change the destination or the
 * ask emit packetChanged to make bound views read it again. The list is filled on construction,
 * but a destination appears only through appear(), a probe change or an explicit pick.
 */
#include "panes/launch/HandoffViewModel.h"

#include "base/GraphemeText.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/KeyChords.h"

namespace qv {

HandoffViewModel::HandoffViewModel(HandoffDraft draft, AgentAvailability* availability, Deliver deliver, QObject* parent)
    : QAbstractListModel(parent), m_draft(std::move(draft)), m_availability(availability), m_deliver(std::move(deliver))
{
    // Runs before the null check, so the list is filled even without an availability record.
    refreshCandidates();
    if (!m_availability)
        return;
    connect(m_availability, &AgentAvailability::installedChanged, this, &HandoffViewModel::refreshCandidates);
    connect(m_availability, &AgentAvailability::hasProbedChanged, this, [this] {
        // The refresh has to come first: preselect() takes the head of m_candidates, which must
        // already be narrowed to the installed agents.
        refreshCandidates();
        preselect();
    });
}

QList<CodingAgent> HandoffViewModel::candidates(CodingAgent source, const QList<CodingAgent>& installedFirst,
                                                bool hasProbed, const QSet<CodingAgent>& installed)
{
    QList<CodingAgent> out = HandoffDraft::eligibleDestinations(source, installedFirst);
    // Before a probe the installed set proves nothing, and filtering by it could empty the list,
    // so the eligible agents stay unfiltered until then.
    if (hasProbed)
        out.removeIf([&](CodingAgent agent) { return !installed.contains(agent); });
    return out;
}

QString HandoffViewModel::packet(const HandoffDraft& draft, const QString& ask)
{
    QString out = QStringLiteral("You are picking up a conversation from ") + draft.source.displayName();
    if (!draft.sourceTitle.isEmpty())
        out += QStringLiteral(" (\u201C") + draft.sourceTitle + QStringLiteral("\u201D)");
    // The transcript is cut to the budget here and nowhere else in this class; m_draft keeps the
    // full text.
    out += QStringLiteral(".\n\n") + HandoffDraft::askOrDefault(ask)
           + QStringLiteral("\nDo not recap unless asked. The prior conversation is below.\n\n---\n# Prior conversation\n\n")
           + HandoffDraft::trimToBudget(draft.transcript) + QStringLiteral("\n---");
    return out;
}

QString HandoffViewModel::summaryLine(const HandoffDraft& draft)
{
    // Counts the whole transcript, not the text that trimToBudget() returns for the packet, so the
    // two lengths can differ. 999 gives "999 characters", 1000 gives "1.0k characters" and 1234
    // gives "1.2k characters".
    const qsizetype n = GraphemeText::count(draft.transcript);
    const QString count = n < 1000 ? QString::number(n) + QStringLiteral(" characters")
                                   : QString::asprintf("%.1fk characters", double(n) / 1000.0);
    return draft.source.displayName() + QStringLiteral(" \u00B7 ") + count;
}

void HandoffViewModel::refreshCandidates()
{
    const QList<CodingAgent> next
        = m_availability ? candidates(m_draft.source, m_availability->codingAgentsInstalledFirst(),
                                      m_availability->hasProbed(), m_availability->installed())
                         : HandoffDraft::eligibleDestinations(m_draft.source,
                                                              QList<CodingAgent>(CodingAgent::allCases().cbegin(),
                                                                                 CodingAgent::allCases().cend()));
    // A reset makes views rebuild their tiles, so a signal that leads to the same list in the same
    // order ends here.
    if (next == m_candidates)
        return;
    beginResetModel();
    m_candidates = next;
    endResetModel();
    // Sent after the reset has ended, so a reader of hasCandidates sees the new list.
    emit candidatesChanged();
}

// Fills only an empty choice: what the user picked stays, also when a later probe finds
// that agent missing.
void HandoffViewModel::preselect()
{
    if (!m_destination && !m_candidates.isEmpty())
        select(m_candidates.constFirst());
}

void HandoffViewModel::appear()
{
    // Done before the probe so that a destination and its packet show at once, from whatever the
    // list holds now.
    preselect();
    if (m_availability)
        m_availability->probe(false);
}

int HandoffViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_candidates.size());
}

QVariant HandoffViewModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CodingAgent agent = m_candidates.at(index.row());
    switch (role) {
    case AgentRole: return agent.rawValue();
    case Qt::DisplayRole:
    case NameRole: return agent.displayName();
    // An empty optional equals no agent, so no tile reads as selected while nothing is chosen.
    case SelectedRole: return m_destination == agent;
    default: return {};
    }
}

QHash<int, QByteArray> HandoffViewModel::roleNames() const
{
    return {{AgentRole, "agent"}, {NameRole, "name"}, {SelectedRole, "selected"}};
}

void HandoffViewModel::setAsk(const QString& ask)
{
    if (m_ask == ask)
        return;
    m_ask = ask;
    emit askChanged();
    // The ask is part of the packet text, so the preview has to be read again too.
    emit packetChanged();
}

QString HandoffViewModel::packet() const { return m_destination ? packet(m_draft, m_ask) : kNoDestinationText; }

// A transcript of whitespace alone counts as empty. The draft does not change after construction,
// which is why destinationChanged is enough to announce a new value.
bool HandoffViewModel::canHandOff() const { return m_destination && !m_draft.transcript.trimmed().isEmpty(); }

QString HandoffViewModel::handOffLabel() const
{
    return m_destination ? QStringLiteral("Handoff to ") + m_destination->displayName() : QStringLiteral("Handoff");
}

QString HandoffViewModel::sendShortcut()
{
    return QString::fromUtf8(KeyChords::chord(KeyChordID::launch).sequence);
}

QString HandoffViewModel::sendTooltip()
{
    return QStringLiteral("Handoff (%1)").arg(QString::fromUtf8(KeyChords::chord(KeyChordID::launch).display));
}

void HandoffViewModel::select(const QString& agentRawValue)
{
    // A raw value that names no agent is ignored and the earlier choice stays.
    if (const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(agentRawValue))
        select(*agent);
}

void HandoffViewModel::select(CodingAgent agent)
{
    if (m_destination == agent)
        return;
    m_destination = agent;
    emit destinationChanged();
    emit packetChanged();
    // The old and the new tile both change, so the whole range is repainted for this one role. An
    // empty list has no last row to name, hence the check.
    if (!m_candidates.isEmpty())
        emit dataChanged(index(0), index(int(m_candidates.size()) - 1), {SelectedRole});
}

bool HandoffViewModel::handOff()
{
    // Also guarantees that m_destination holds a value when it is dereferenced below.
    if (!canHandOff())
        return false;
    // Built again here, so what is sent is exactly what the preview shows.
    if (m_deliver)
        m_deliver(packet(m_draft, m_ask), *m_destination);
    return true;
}

} // namespace qv
