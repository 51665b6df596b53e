#pragma once

#include "app/workspaces/CodingAgent.h"
#include "panes/store/HandoffDraft.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace qv {

class AgentAvailability;

// The hand-off screen's state: which agents may take the captured conversation (the tiles
// of this list), the chosen one, the user's ask, and the packet the chosen agent will
// receive, built the same way for the preview and for sending. Main thread only.
class HandoffViewModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString destination READ destinationRawValue NOTIFY destinationChanged)
    Q_PROPERTY(QString ask READ ask WRITE setAsk NOTIFY askChanged)
    Q_PROPERTY(QString packet READ packet NOTIFY packetChanged)
    Q_PROPERTY(QString summaryLine READ summaryLine CONSTANT)
    Q_PROPERTY(QString sourceName READ sourceName CONSTANT)
    Q_PROPERTY(bool canHandOff READ canHandOff NOTIFY destinationChanged)
    Q_PROPERTY(QString handOffLabel READ handOffLabel NOTIFY destinationChanged)
    Q_PROPERTY(bool hasCandidates READ hasCandidates NOTIFY candidatesChanged)
    Q_PROPERTY(QString sendShortcut READ sendShortcut CONSTANT)
    Q_PROPERTY(QString sendTooltip READ sendTooltip CONSTANT)
public:
    enum Role { AgentRole = Qt::UserRole + 1, NameRole, SelectedRole };

    // Delivers the packet to the destination; the owner opens the pane and closes the view.
    using Deliver = std::function<void(const QString& packet, CodingAgent destination)>;

    static inline const QString kNoDestinationText = QStringLiteral("Pick an engine to preview the packet.");

    HandoffViewModel(HandoffDraft draft, AgentAvailability* availability, Deliver deliver, QObject* parent = nullptr);

    // Every coding agent but the source and the shell, installed ones first; only installed
    // ones once a probe has finished.
    static QList<CodingAgent> candidates(CodingAgent source, const QList<CodingAgent>& installedFirst, bool hasProbed,
                                         const QSet<CodingAgent>& installed);
    // What the destination receives: where the conversation comes from, the ask (or the
    // default one), and the transcript within the hand-off budget.
    static QString packet(const HandoffDraft& draft, const QString& ask);
    // "<source> · <n> characters", or "<n.n>k characters" from 1000 on.
    static QString summaryLine(const HandoffDraft& draft);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CodingAgent>& candidates() const { return m_candidates; }
    const std::optional<CodingAgent>& destination() const { return m_destination; }
    QString destinationRawValue() const { return m_destination ? m_destination->rawValue() : QString(); }
    const QString& ask() const { return m_ask; }
    void setAsk(const QString& ask);
    // The preview: the packet, or the hint while no destination is chosen.
    QString packet() const;
    QString summaryLine() const { return summaryLine(m_draft); }
    QString sourceName() const { return m_draft.source.displayName(); }
    bool hasCandidates() const { return !m_candidates.isEmpty(); }
    // A destination and a transcript with something in it.
    bool canHandOff() const;
    QString handOffLabel() const;
    // The launch chord: handing off starts an agent as launching does.
    static QString sendShortcut();
    static QString sendTooltip();

    // The view is shown: the first candidate is preselected and the availability probed.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void select(const QString& agentRawValue);
    void select(CodingAgent agent);
    // Sends when it can; false otherwise.
    Q_INVOKABLE bool handOff();
    // Closes the screen without sending; the ask is dropped.
    Q_INVOKABLE void cancel() { emit cancelled(); }

signals:
    void destinationChanged();
    void askChanged();
    void packetChanged();
    void candidatesChanged();
    void cancelled();

private:
    void refreshCandidates();
    void preselect();

    HandoffDraft m_draft;
    QPointer<AgentAvailability> m_availability;
    Deliver m_deliver;
    QList<CodingAgent> m_candidates;
    std::optional<CodingAgent> m_destination;
    QString m_ask;
};

} // namespace qv
