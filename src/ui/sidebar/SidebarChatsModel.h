#pragma once

#include "ui/kit/KeyedRowsModel.h"
#include "ui/sidebar/SidebarChatStore.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <optional>

namespace qv {

// The chat-mode sidebar list: one row per general chat, as the store orders them (newest
// first). A change of a thread, the selection or the route updates the rows and roles it
// touches and never resets the list.
//
// An idle chat's age is read against the clock, so it goes stale while nothing else
// changes. While the list is `shown` one timer, due when the first shown age would read
// differently (and at most once a minute), refreshes the ages alone; hidden, it stops, and
// showing the list again brings the ages up to date at once.
class SidebarChatsModel : public KeyedRowsModel {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    // Role names, besides "key" (the thread id without braces):
    // title, agentName (the provider's display name), status ("idle", "running", "waiting",
    // "failed"), ageText (the compact age of an idle chat, else ""), archiveHelp (the hover
    // archive button's help), isSelected, isDimmed (the route is not the chat route).
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 minimumTickMs = 60'000;

    explicit SidebarChatsModel(QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    void setThreads(QList<SidebarChatThread> threads);
    const QList<SidebarChatThread>& threads() const { return m_threads; }
    void setSelectedThreadID(const QString& id);
    void setDimmed(bool dimmed);

    bool shown() const { return m_shown; }
    void setShown(bool shown);

    // The age refresh: due in this many ms, none while hidden or when no idle chat is listed.
    std::optional<qint64> nextTickInMs() const;
    bool tickScheduled() const { return m_tick.isActive(); }
    // What the timer does: the ages read again, the next wake-up scheduled.
    void tick();

    static QString statusText(SidebarChatThread::Status status);

signals:
    void shownChanged();

private:
    void publish();
    void schedule();

    Clock m_clock;
    QList<SidebarChatThread> m_threads;
    QString m_selectedID;
    bool m_dimmed = false;
    bool m_shown = false;
    QTimer m_tick;
    std::optional<QDateTime> m_lastTick;
};

} // namespace qv
