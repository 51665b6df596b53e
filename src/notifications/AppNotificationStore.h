#pragma once

#include "app/store/JSONStoreFile.h"
#include "base/ContinuousTimer.h"
#include "base/SerialSaves.h"
#include "notifications/AgentRunEventSubject.h"
#include "notifications/AppNotificationRecord.h"
#include "notifications/NotificationAttentionContext.h"
#include "notifications/SystemNotificationDelivering.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

class NotificationSoundPlaying;
class Preferences;
class NotificationBannerTask;

// What the notification store is built with. Null services are simply not used: no client
// means no banners, no player no sound, no preferences every switch at its default.
struct AppNotificationStoreServices {
    SystemNotificationDelivering* systemNotifications = nullptr; // not owned
    NotificationSoundPlaying* soundPlayer = nullptr;             // not owned
    Preferences* defaults = nullptr;                             // not owned; read at every event
    std::function<QDateTime()> now;                              // the current time when unset
    ContinuousSleep sleep;                                       // waits on the continuous clock when unset
};

// The owner of the notification records and of "notifications.json". Turns the run events
// of terminal panes, thread panes and agent chats into records: one per settled run and per
// open request for input, born read when the user is looking at its target, and announced
// by a desktop banner and the bell when not. Every change is published at once and saved on
// the store's own write queue, so the main thread never waits on the disk; a save that fails
// shows its error and is tried again a little later, and every later change saves the whole
// list anew. While the archive may not be written at all, events wait in a queue instead.
//
// Main thread only. Timers and banner tasks hold the store weakly and end quietly without it.
class AppNotificationStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<qv::AppNotificationRecord> records READ records NOTIFY recordsChanged)
    Q_PROPERTY(QString lastPersistenceError READ lastPersistenceErrorText NOTIFY lastPersistenceErrorChanged)
    Q_PROPERTY(bool isArchiveReadOnly READ isArchiveReadOnly NOTIFY isArchiveReadOnlyChanged)
public:
    static constexpr qsizetype maxRecords = 100;
    static constexpr qint64 maxAgeSeconds = 30 * 24 * 60 * 60;
    // While saves fail, at most this many events wait; the oldest go first.
    static constexpr qsizetype maxPendingEvents = 1000;
    static constexpr std::chrono::milliseconds bannerRetryDelay{200};
    static constexpr std::chrono::milliseconds persistenceRetryDelay{200};
    static constexpr std::chrono::milliseconds soundInterval{2000};

    static constexpr const char* bannersKey = "qvone.macOSNotifications";
    static constexpr const char* finishSoundKey = "qvone.agentFinishSound";
    static constexpr const char* inputRequestsKey = "qvone.agentInputRequests";

    static constexpr const char* saveFailedMessage = "Notifications could not be saved.";
    static constexpr const char* unpreservedMessage =
        "Notifications are read-only because the unreadable original could not be preserved.";
    static constexpr const char* newerArchiveMessage =
        "notifications.json was written by a newer Quorvantel One and is read-only here.";

    // Loads "notifications.json" from `folder`, making the folder (owner-only) when it is
    // missing. Writes nothing.
    explicit AppNotificationStore(const QString& folder, AppNotificationStoreServices services = {},
                                  QObject* parent = nullptr);
    ~AppNotificationStore() override;

    // The data folder of the build flavour; none in a flavour without one.
    static std::optional<QString> defaultFolder();

    const QList<AppNotificationRecord>& records() const { return m_records; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    QString lastPersistenceErrorText() const { return m_lastPersistenceError.value_or(QString()); }
    bool isArchiveReadOnly() const { return m_isArchiveReadOnly; }
    bool allowsPersistence() const { return m_allowsPersistence; }
    const JSONStoreFile& file() const { return m_file; }

    // What the user looks at; setting it has no effect of its own.
    const NotificationAttentionContext& attentionContext() const { return m_attention; }
    void setAttentionContext(const NotificationAttentionContext& context) { m_attention = context; }

    // Follows both event streams: the chat store's (none until it is wired) and the bus of
    // terminal and thread panes. Each event is handled in a later turn of the main loop, in
    // the order it was sent. A second bind starts afresh.
    void bind(AgentRunEventSubject* chatRunEvents, AgentRunEventSubject& bus);
    // Stops following the streams (events already on their way are not handled) and drops
    // every banner still scheduled. Queued events and the records stay.
    void unbind();
    bool isBound() const { return !m_subscriptions.empty(); }

    // The entry of every event: handled at once, or queued behind those already waiting.
    void receive(const AgentRunEvent& event);
    // Handles the queued events in order; true when none is left.
    bool drainPendingEvents();
    qsizetype pendingEventCount() const { return qsizetype(m_pendingEvents.size()); }

    // Marks these records read and takes their banners back; ids of read or unknown records
    // are ignored. Not retried when the save fails.
    void markRead(const QSet<QUuid>& ids);
    // The user turned to this terminal pane: its open requests count as answered.
    void markTerminalRequestsAttended(const NotificationTarget& target);
    std::optional<AppNotificationRecord> recordWithID(const QUuid& id) const;

    // Saves the queued events' effects, or else the records as they are, and waits until the
    // save is on disk; for the moment the window goes or the application quits.
    void flush();
    // Queues the save of `records` as the whole archive; false when the archive may not be
    // written. The save's outcome arrives later, as lastPersistenceError.
    bool persist(const QList<AppNotificationRecord>& records);
    // Returns once every save queued has run and its outcome is published.
    void waitForSaves() { m_saves.drain(); }
    // Saves this list and publishes it when the save succeeded. For views' tests and
    // fixtures: events are how records arrive in the app.
    bool setRecords(const QList<AppNotificationRecord>& records);

    // Newest first, at most 100, none older than 30 days at `now`; open requests are kept
    // before unread records, and those before read ones.
    static QList<AppNotificationRecord> prune(QList<AppNotificationRecord> records, const QDateTime& now);
    static QString bannerTitle(const AgentRunEvent& event);
    static QString bannerBody(const AgentRunEvent& event);

    // Records whose banner is still on its way; for tests.
    QList<QUuid> scheduledBanners() const { return m_pendingSchedules.keys(); }
    bool isPersistenceRetryScheduled() const { return bool(m_cancelRetry); }

signals:
    void recordsChanged();
    void lastPersistenceErrorChanged();
    void isArchiveReadOnlyChanged();

private:
    friend class NotificationBannerTask;

    void load();
    bool process(const AgentRunEvent& event);
    bool addRecord(const AgentRunEvent& event);
    bool resolveInputRequests(const QUuid& runID, AgentInputResolution resolution);
    bool hasSettledRecord(const QUuid& runID) const;
    bool hasOpenInputRequest(const QUuid& runID) const;
    void enqueue(const AgentRunEvent& event);
    void schedulePersistenceRetry();
    void saved(const Expected<Ok, SaveError>& outcome);
    void retryPersistence(int attempt, std::chrono::milliseconds delay);
    void scheduleBanner(const AppNotificationRecord& record, const SystemNotificationRequest& request);
    void withdrawSystemNotifications(const QList<QUuid>& ids);
    void bannerTaskEnded(const QUuid& recordID, NotificationBannerTask* task);
    bool switchOn(const char* key, bool absent) const;
    QDateTime currentTime() const;
    void publish(QList<AppNotificationRecord> records);
    void setLastPersistenceError(const std::optional<QString>& message);

    AppNotificationStoreServices m_services;
    JSONStoreFile m_file;
    QList<AppNotificationRecord> m_records;
    std::optional<QString> m_lastPersistenceError;
    bool m_isArchiveReadOnly = false;
    bool m_allowsPersistence = true;
    NotificationAttentionContext m_attention = NotificationAttentionContext::initial();
    std::vector<AgentRunEventSubscription> m_subscriptions;
    // Deliveries already posted by an earlier binding compare unequal and are dropped.
    quint64 m_bindGeneration = 0;
    QHash<QUuid, NotificationBannerTask*> m_pendingSchedules;
    std::deque<AgentRunEvent> m_pendingEvents;
    bool m_droppingEvents = false;
    std::function<void()> m_cancelRetry;
    std::optional<QDateTime> m_lastSoundAt;
    // The retry cycle's attempts so far (0 to 3); a new event starts a new cycle.
    int m_retryAttempt = 0;
    bool m_saveFailing = false;
    // Last, so that it goes first: the writes still queued run before the rest goes.
    SerialSaves m_saves{QByteArrayLiteral("ai.quorvantel.one.notifications-save"), this};
};

} // namespace qv
