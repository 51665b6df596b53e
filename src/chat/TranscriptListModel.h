#pragma once

#include "chat/ChatThread.h"
#include "chat/ToolApproval.h"
#include "chat/TranscriptProjection.h"
#include "chat/TranscriptRowState.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVariantList>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

// The rows of one thread's transcript as a list view shows them, with what follows the
// last row (the approval cards, one per waiting call in arrival order, or the working row)
// and whether the view keeps to the end.
//
// Rows are the thread's projection, applied by key: a streamed delta is one dataChanged,
// a new item one insert at its place, and only a different thread resets the model. Each
// row's map carries "key" (the row id), "kind", "itemID", "text", "streaming",
// "attachments" ({path, displayName, isDirectory} each), "isLong" and "foldedText" (what
// a folded long message lays out) for a user message, and "entries" for a work group. A row whose items did not change keeps its map, so an
// update costs about one comparison per row.
//
// The rows' open state is `rowState`'s, by row and item id: it survives delegates being
// made again and goes with the id wherever the row moves.
class TranscriptListModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::TranscriptRowState* rowState READ rowState CONSTANT)
    Q_PROPERTY(QUuid threadID READ threadID NOTIFY threadSwitched)
    Q_PROPERTY(bool busy READ busy NOTIFY footerChanged)
    Q_PROPERTY(bool showsWorkingRow READ showsWorkingRow NOTIFY footerChanged)
    Q_PROPERTY(QDateTime turnStartedAt READ turnStartedAtValue NOTIFY footerChanged)
    Q_PROPERTY(bool hasApproval READ hasApproval NOTIFY footerChanged)
    // One map per waiting call, oldest first: id, title, impact, detail ("" when none),
    // caption, fullCall and callShown.
    Q_PROPERTY(QVariantList approvals READ approvalMaps NOTIFY footerChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
public:
    explicit TranscriptListModel(QObject* parent = nullptr);

    void setThread(const ChatThread& thread);
    void setTurnStartedAt(const std::optional<QDateTime>& startedAt);
    void setApprovals(const QList<PendingToolApproval>& approvals);

    TranscriptRowState* rowState() { return &m_rowState; }
    QUuid threadID() const { return m_threadID.value_or(QUuid()); }
    bool busy() const { return m_busy; }
    bool showsWorkingRow() const { return m_busy && m_approvals.isEmpty(); }
    QDateTime turnStartedAtValue() const { return m_turnStartedAt.value_or(QDateTime()); }
    bool hasApproval() const { return !m_approvals.isEmpty(); }
    const QList<PendingToolApproval>& approvals() const { return m_approvals; }
    QVariantList approvalMaps() const;
    // Whether a card shows the whole call; every new card starts closed.
    bool approvalCallShown(const QString& approvalID) const { return m_callShownIDs.contains(approvalID); }
    Q_INVOKABLE void setApprovalCallShown(const QString& approvalID, bool shown);
    bool pinned() const { return m_pinned; }
    const std::optional<TranscriptScrollSignal>& scrollSignal() const { return m_signal; }
    const TranscriptProjection& projection() const { return m_projection; }

    // The view reports its scroll geometry on every change; the model keeps whether it is
    // near the end.
    Q_INVOKABLE void updateGeometry(double contentY, double height, double contentHeight);
    // One click on a decision of the card for `approvalID`: "allowOnce", "allowForSession",
    // "deny" or "denyAndStop". Unknown words and ids of no card shown are ignored.
    Q_INVOKABLE void decide(const QString& approvalID, const QString& decision);

signals:
    // Another thread is shown: the rows were reset and the view starts at the end.
    void threadSwitched();
    void footerChanged();
    void pinnedChanged();
    // The transcript grew or changed state while the view kept to the end: go there, with
    // the short ease-out when `animated`, else at once.
    void followRequested(bool animated);
    // The user's decision on the card of `approvalID`, once per click; the card stays until
    // the owner stops passing that approval.
    void approvalDecided(const QString& approvalID, qv::ToolApprovalDecision decision);

private:
    QVariantMap rowMap(const TranscriptRow& row) const;
    void applyProjection(bool reset);
    void updateSignal();

    TranscriptRowState m_rowState;
    TranscriptProjectionCache m_cache;
    TranscriptProjection m_projection;
    // Each row as last applied, in order, with the map the model holds for it.
    QList<TranscriptRow> m_appliedRows;
    QList<QVariantMap> m_appliedMaps;
    int64_t m_appliedBuild = -1;
    std::optional<QUuid> m_threadID;
    ChatThreadStatus m_status = ChatThreadStatus::idle;
    bool m_busy = false;
    std::optional<QDateTime> m_turnStartedAt;
    QList<PendingToolApproval> m_approvals;
    QSet<QString> m_callShownIDs;
    std::optional<TranscriptScrollSignal> m_signal;
    bool m_pinned = true;
};

} // namespace qv
