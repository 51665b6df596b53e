/*
 * Turns chat threads into keyed rows and keeps the age texts of idle chats current. Changes to the
 * threads, the selection or the dimming go through publish, which rebuilds the rows from the held
 * state. Threads, visibility and each tick also go through schedule, which arms one timer for the
 * next age change, or stops it when no age needs refreshing.
 */
#include "SidebarChatsModel.h"

#include "ui/kit/Formatting.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// These names match the keys publish writes into each row, apart from "key".
const QList<QByteArray> kRoles{"title", "agentName", "status", "ageText", "archiveHelp", "isSelected", "isDimmed"};

} // namespace

SidebarChatsModel::SidebarChatsModel(QObject* parent)
    : KeyedRowsModel(kRoles, parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Single shot because the wait differs each time; tick works out the next one. Coarse timing
    // will do, since a wake-up that comes early just publishes and schedules again.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::CoarseTimer);
    connect(&m_tick, &QTimer::timeout, this, &SidebarChatsModel::tick);
}

QString SidebarChatsModel::statusText(SidebarChatThread::Status status)
{
    switch (status) {
    case SidebarChatThread::Status::idle:
        return QStringLiteral("idle");
    case SidebarChatThread::Status::running:
        return QStringLiteral("running");
    case SidebarChatThread::Status::waiting:
        return QStringLiteral("waiting");
    case SidebarChatThread::Status::failed:
        return QStringLiteral("failed");
    }
    return {};
}

void SidebarChatsModel::setThreads(QList<SidebarChatThread> threads)
{
    m_threads = std::move(threads);
    publish();
    schedule();
}

void SidebarChatsModel::setSelectedThreadID(const QString& id)
{
    if (m_selectedID == id)
        return;
    // Selection and dimming do not move any age, so the pending wake-up stays as it is.
    m_selectedID = id;
    publish();
}

void SidebarChatsModel::setDimmed(bool dimmed)
{
    if (m_dimmed == dimmed)
        return;
    m_dimmed = dimmed;
    publish();
}

void SidebarChatsModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown) {
        // The ages may have gone stale while hidden.
        m_lastTick.reset();
        publish();
    }
    schedule();
    emit shownChanged();
}

void SidebarChatsModel::publish()
{
    const QDateTime now = m_clock();
    // Compared as UUIDs rather than text, so braces or letter case in the selected id do not
    // matter. An empty selection parses to null and marks no row.
    const QUuid selected = QUuid::fromString(m_selectedID);
    QList<QVariantMap> rows;
    rows.reserve(m_threads.size());
    for (const SidebarChatThread& thread : std::as_const(m_threads)) {
        const bool idle = thread.status == SidebarChatThread::Status::idle;
        rows.append(QVariantMap{
            {QStringLiteral("key"), thread.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("title"), thread.title},
            {QStringLiteral("agentName"), thread.provider.displayName()},
            {QStringLiteral("status"), statusText(thread.status)},
            {QStringLiteral("ageText"), idle ? compactAgeLabel(thread.updatedAt, now) : QString()},
            {QStringLiteral("archiveHelp"), QStringLiteral("Archive ") + thread.title + QStringLiteral(" \u2014 kept for 30 days")},
            {QStringLiteral("isSelected"), !selected.isNull() && thread.id == selected},
            {QStringLiteral("isDimmed"), m_dimmed},
        });
    }
    setRows(rows);
}

std::optional<qint64> SidebarChatsModel::nextTickInMs() const
{
    if (!m_shown)
        return std::nullopt;
    const QDateTime now = m_clock();
    std::optional<qint64> soonest;
    for (const SidebarChatThread& thread : m_threads) {
        if (thread.status != SidebarChatThread::Status::idle)
            continue;
        const qint64 wait = compactAgeLabelChangesInMs(thread.updatedAt, now);
        soonest = soonest ? std::min(*soonest, wait) : wait;
    }
    if (!soonest)
        return std::nullopt;
    // Rows whose minutes turn at different seconds share one wake-up a minute.
    if (m_lastTick)
        soonest = std::max(*soonest, minimumTickMs - m_lastTick->msecsTo(now));
    // With the last tick 15 s ago and a row due in 20 s, the floor is 60 - 15 = 45 s and wins.
    // With the last tick 70 s ago the floor is -10 s and the 20 s stand.
    return std::max<qint64>(*soonest, 0);
}

void SidebarChatsModel::schedule()
{
    const std::optional<qint64> wait = nextTickInMs();
    if (!wait) {
        m_tick.stop();
        return;
    }
    // The timer takes an int, so waits are capped at about 24.8 days; a capped wake-up finds the
    // rest of the wait through schedule. Starting again replaces a pending wake-up.
    m_tick.start(int(std::min<qint64>(*wait, std::numeric_limits<int>::max())));
}

void SidebarChatsModel::tick()
{
    if (!m_shown)
        return;
    // Must be set before schedule, which reads it to keep wake-ups a minute apart.
    m_lastTick = m_clock();
    // Only the ages can differ from the rows held, so only their role is announced.
    publish();
    schedule();
}

} // namespace qv
