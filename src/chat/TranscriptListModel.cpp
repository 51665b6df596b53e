#include "chat/TranscriptListModel.h"

#include "chat/ChatRowText.h"
#include "chat/TranscriptFollow.h"
#include "chat/TranscriptRowText.h"

#include <algorithm>
#include <QSet>

namespace qv {

namespace {

const QList<QByteArray> kRoles = {"key",         "kind",   "itemID",    "text",   "streaming",
                                  "attachments", "isLong", "foldedText", "entries"};

QVariantList attachmentMaps(const QList<LocalFileAttachment>& attachments)
{
    QVariantList out;
    out.reserve(attachments.size());
    for (const LocalFileAttachment& a : attachments)
        out << QVariantMap{{QStringLiteral("path"), a.path},
                           {QStringLiteral("displayName"), a.displayName},
                           {QStringLiteral("isDirectory"), a.isDirectory}};
    return out;
}

} // namespace

TranscriptListModel::TranscriptListModel(QObject* parent) : KeyedRowsModel(kRoles, parent) {}

QVariantMap TranscriptListModel::rowMap(const TranscriptRow& row) const
{
    const ChatItem& item = row.item();
    QVariantMap map{
        {QStringLiteral("key"), row.id()},
        {QStringLiteral("kind"), rawValue(row.kind)},
        {QStringLiteral("itemID"), item.id},
    };
    if (row.kind == TranscriptRow::Kind::work) {
        map.insert(QStringLiteral("entries"), ChatRowText::workEntries(row.items));
        return map;
    }
    map.insert(QStringLiteral("text"), item.text);
    map.insert(QStringLiteral("streaming"), item.streaming);
    if (row.kind == TranscriptRow::Kind::user) {
        map.insert(QStringLiteral("attachments"), attachmentMaps(item.attachments));
        const bool isLong = UserMessageText::isLong(item.text);
        map.insert(QStringLiteral("isLong"), isLong);
        if (isLong)
            map.insert(QStringLiteral("foldedText"), UserMessageText::foldedPrefix(item.text));
    }
    return map;
}

void TranscriptListModel::setThread(const ChatThread& thread)
{
    const bool switched = m_threadID != thread.id();
    const TranscriptProjection& projection = m_cache.projection(thread);
    const bool rebuilt = m_cache.buildCount() != m_appliedBuild;
    m_appliedBuild = m_cache.buildCount();
    const bool busyBefore = m_busy;
    m_status = thread.status();
    m_busy = thread.isActive();
    if (switched) {
        m_threadID = thread.id();
        m_projection = projection;
        m_signal.reset();
        applyProjection(true);
        if (!m_pinned) {
            m_pinned = true;
            emit pinnedChanged();
        }
        emit threadSwitched();
    } else if (rebuilt) {
        m_projection = projection;
        applyProjection(false);
    }
    if (busyBefore != m_busy)
        emit footerChanged();
    updateSignal();
}

void TranscriptListModel::applyProjection(bool reset)
{
    // Items never move, so a row that did not change sits where it sat: comparing by
    // position finds it without hashing every id.
    const QList<TranscriptRow>& rows = m_projection.rows;
    QList<QVariantMap> maps;
    maps.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool same = !reset && i < m_appliedRows.size() && m_appliedRows.at(i) == rows.at(i);
        maps << (same ? m_appliedMaps.at(i) : rowMap(rows.at(i)));
    }
    m_appliedRows = rows;
    m_appliedMaps = maps;
    if (reset) {
        m_rowState.retain({}, {});
        resetRows(maps);
        return;
    }
    if (!m_rowState.isEmpty()) {
        QSet<QString> groupIDs;
        QSet<QString> itemIDs;
        for (const TranscriptRow& row : rows) {
            if (row.kind == TranscriptRow::Kind::work)
                groupIDs.insert(row.id());
            for (const ChatItem& item : row.items)
                itemIDs.insert(item.id);
        }
        m_rowState.retain(groupIDs, itemIDs);
    }
    setRows(maps);
}

void TranscriptListModel::setTurnStartedAt(const std::optional<QDateTime>& startedAt)
{
    if (m_turnStartedAt == startedAt)
        return;
    m_turnStartedAt = startedAt;
    emit footerChanged();
}

void TranscriptListModel::setApprovals(const QList<PendingToolApproval>& approvals)
{
    if (m_approvals == approvals)
        return;
    m_approvals = approvals;
    // A card that went takes its open state with it, so an id never comes back open.
    QSet<QString> waiting;
    for (const PendingToolApproval& approval : approvals)
        waiting.insert(approval.id);
    m_callShownIDs.intersect(waiting);
    emit footerChanged();
    updateSignal();
}

QVariantList TranscriptListModel::approvalMaps() const
{
    QVariantList maps;
    maps.reserve(m_approvals.size());
    for (const PendingToolApproval& approval : m_approvals) {
        const QString detail = approval.detail.value_or(QString());
        // The whole call: its arguments as the tool received them, else all the card knows.
        QString call = approval.arguments.value_or(QString());
        if (call.isEmpty())
            call = detail.isEmpty() ? approval.title : approval.title + QStringLiteral("\n\n") + detail;
        maps.append(QVariantMap{
            {QStringLiteral("id"), approval.id},
            {QStringLiteral("title"), approval.title},
            {QStringLiteral("impact"), approval.impact},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("caption"), toolApprovalRiskCaption(approval.risk)},
            {QStringLiteral("fullCall"), call},
            {QStringLiteral("callShown"), m_callShownIDs.contains(approval.id)},
        });
    }
    return maps;
}

void TranscriptListModel::setApprovalCallShown(const QString& approvalID, bool shown)
{
    const bool waiting = std::any_of(m_approvals.cbegin(), m_approvals.cend(),
                                     [&](const PendingToolApproval& a) { return a.id == approvalID; });
    shown = shown && waiting;
    if (m_callShownIDs.contains(approvalID) == shown)
        return;
    if (shown)
        m_callShownIDs.insert(approvalID);
    else
        m_callShownIDs.remove(approvalID);
    emit footerChanged();
}

void TranscriptListModel::updateSignal()
{
    const TranscriptScrollSignal next = TranscriptScrollSignal::make(
        m_projection, m_status, m_approvals.isEmpty() ? std::nullopt : std::optional(m_approvals.constLast().id));
    const TranscriptFollow::Scroll scroll = TranscriptFollow::onSignal(m_signal, next, m_pinned, m_busy);
    m_signal = next;
    if (scroll != TranscriptFollow::Scroll::none)
        emit followRequested(scroll == TranscriptFollow::Scroll::animated);
}

void TranscriptListModel::updateGeometry(double contentY, double height, double contentHeight)
{
    const bool near = TranscriptFollow::isNearEnd(contentY, height, contentHeight);
    if (near == m_pinned)
        return;
    m_pinned = near;
    emit pinnedChanged();
}

void TranscriptListModel::decide(const QString& approvalID, const QString& decision)
{
    const bool shown = std::any_of(m_approvals.cbegin(), m_approvals.cend(),
                                   [&](const PendingToolApproval& a) { return a.id == approvalID; });
    if (!shown)
        return;
    if (const auto d = toolApprovalDecisionFromRawValue(decision))
        emit approvalDecided(approvalID, *d);
}

} // namespace qv
