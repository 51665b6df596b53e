#include "notifications/AppNotificationStore.h"

#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "base/Preferences.h"
#include "notifications/NotificationSoundPlaying.h"
#include "telemetry/log/PerfCategory.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace qv {

// One record's banner: started in a later turn of the main loop, tried up to three times,
// each attempt only while the record is still there and unread. Deleting the task cancels
// it, including a wait between attempts and an answer still to come.
class NotificationBannerTask : public QObject {
public:
    NotificationBannerTask(AppNotificationStore* store, SystemNotificationRequest request)
        : QObject(store), m_store(store), m_request(std::move(request))
    {
        QMetaObject::invokeMethod(this, [this] { attempt(); }, Qt::QueuedConnection);
    }
    ~NotificationBannerTask() override
    {
        if (m_cancelWait)
            m_cancelWait();
    }

private:
    static constexpr int maxAttempts = 3;

    bool recordStillUnread() const
    {
        const auto record = m_store->recordWithID(m_request.recordID);
        return record && !record->isRead;
    }

    void attempt()
    {
        if (!recordStillUnread())
            return end();
        if (!m_store->m_services.systemNotifications)
            return end();
        ++m_attempt;
        QPointer<NotificationBannerTask> self(this);
        m_store->m_services.systemNotifications->deliver(m_request, [self](std::optional<QString> error) {
            if (self)
                self->answered(error.has_value());
        });
    }

    void answered(bool failed)
    {
        if (!failed)
            return end();
        if (m_attempt >= maxAttempts) {
            qCCritical(Perf::logger(PerfCategory::store), "system notification scheduling failed after retries");
            return end();
        }
        QPointer<NotificationBannerTask> self(this);
        m_cancelWait = m_store->m_services.sleep(m_delay, [self] {
            if (!self)
                return;
            self->m_cancelWait = nullptr;
            self->attempt();
        });
        m_delay *= 2;
    }

    // Leaves the store's map; the store deletes the task.
    void end() { m_store->bannerTaskEnded(m_request.recordID, this); }

    AppNotificationStore* m_store;
    SystemNotificationRequest m_request;
    int m_attempt = 0;
    std::chrono::milliseconds m_delay = AppNotificationStore::bannerRetryDelay;
    std::function<void()> m_cancelWait;
};

namespace {

void sortNewestFirst(QList<AppNotificationRecord>& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const AppNotificationRecord& a, const AppNotificationRecord& b) { return a.createdAt > b.createdAt; });
}

} // namespace

AppNotificationStore::AppNotificationStore(const QString& folder, AppNotificationStoreServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_file{QUrl::fromLocalFile(folder + QStringLiteral("/notifications.json")), QStringLiteral("notifications")}
{
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_services.sleep)
        m_services.sleep = continuousSleep();
    if (!ensureDirectoryPath(folder, true))
        qCCritical(Perf::logger(PerfCategory::store), "notification support directory creation failed");
    load();
}

AppNotificationStore::~AppNotificationStore()
{
    unbind();
    if (m_cancelRetry)
        m_cancelRetry();
}

std::optional<QString> AppNotificationStore::defaultFolder()
{
    const auto folder = AppFlavor::current().supportDirectory();
    if (!folder)
        return std::nullopt;
    return *folder;
}

void AppNotificationStore::load()
{
    JSONStoreDocumentLoad<AppNotificationArchive> loaded = m_file.loadDocument<AppNotificationArchive>();
    m_lastPersistenceError = loaded.problem;
    m_allowsPersistence = !loaded.problem || loaded.backupURL.has_value();
    if (!loaded.document)
        return;
    QList<AppNotificationRecord> records = std::move(loaded.document->records);
    // Nothing can answer a request the previous run of the app left open.
    for (AppNotificationRecord& record : records) {
        if (record.isOpenRequest()) {
            record.resolution = AgentInputResolution::abandoned;
            record.isRead = true;
        }
    }
    m_records = prune(std::move(records), currentTime());
    if (loaded.document->schemaVersion > AppNotificationArchive::kCurrentSchemaVersion) {
        m_isArchiveReadOnly = true;
        m_lastPersistenceError = QString::fromLatin1(newerArchiveMessage);
    }
}

QDateTime AppNotificationStore::currentTime() const
{
    return m_services.now();
}

bool AppNotificationStore::switchOn(const char* key, bool absent) const
{
    if (!m_services.defaults)
        return absent;
    return m_services.defaults->boolValue(QString::fromLatin1(key)).value_or(absent);
}

void AppNotificationStore::bind(AgentRunEventSubject* chatRunEvents, AgentRunEventSubject& bus)
{
    unbind();
    const quint64 generation = ++m_bindGeneration;
    QPointer<AppNotificationStore> self(this);
    auto receiver = [self, generation](const AgentRunEvent& event) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, event] {
                if (self && self->m_bindGeneration == generation)
                    self->receive(event);
            },
            Qt::QueuedConnection);
    };
    if (chatRunEvents)
        m_subscriptions.push_back(chatRunEvents->subscribe(receiver));
    m_subscriptions.push_back(bus.subscribe(receiver));
}

void AppNotificationStore::unbind()
{
    m_subscriptions.clear();
    ++m_bindGeneration;
    const auto tasks = std::exchange(m_pendingSchedules, {});
    for (NotificationBannerTask* task : tasks)
        delete task;
}

void AppNotificationStore::receive(const AgentRunEvent& event)
{
    if (!m_cancelRetry)
        m_retryAttempt = 0;
    if (m_pendingEvents.empty() && process(event))
        return;
    enqueue(event);
    schedulePersistenceRetry();
}

void AppNotificationStore::enqueue(const AgentRunEvent& event)
{
    m_pendingEvents.push_back(event);
    if (qsizetype(m_pendingEvents.size()) <= maxPendingEvents)
        return;
    m_pendingEvents.pop_front();
    if (!m_droppingEvents) {
        m_droppingEvents = true;
        qCCritical(Perf::logger(PerfCategory::store), "notification events dropped while notifications could not be saved");
    }
}

bool AppNotificationStore::drainPendingEvents()
{
    while (!m_pendingEvents.empty()) {
        if (!process(m_pendingEvents.front()))
            return false;
        m_pendingEvents.pop_front();
        // Room again: a later overflow is a new run of drops and is told again.
        m_droppingEvents = false;
    }
    return true;
}

void AppNotificationStore::schedulePersistenceRetry()
{
    if (m_cancelRetry)
        return;
    retryPersistence(1, persistenceRetryDelay);
}

void AppNotificationStore::retryPersistence(int attempt, std::chrono::milliseconds delay)
{
    QPointer<AppNotificationStore> self(this);
    m_cancelRetry = m_services.sleep(delay, [self, attempt, delay] {
        if (!self)
            return;
        self->m_cancelRetry = nullptr;
        self->m_retryAttempt = attempt;
        if (!self->drainPendingEvents()) {
            if (attempt < 3)
                self->retryPersistence(attempt + 1, delay * 2);
            return;
        }
        // The events went through; what is left is a list that did not reach the disk, and
        // the outcome of saving it again continues the cycle.
        if (self->m_saveFailing)
            self->persist(self->m_records);
    });
}

void AppNotificationStore::saved(const Expected<Ok, SaveError>& outcome)
{
    if (outcome) {
        m_saveFailing = false;
        m_retryAttempt = 0;
        setLastPersistenceError(std::nullopt);
        return;
    }
    m_saveFailing = true;
    setLastPersistenceError(QString::fromLatin1(saveFailedMessage));
    if (!m_cancelRetry && m_retryAttempt < 3)
        retryPersistence(m_retryAttempt + 1, persistenceRetryDelay * (1 << m_retryAttempt));
}

bool AppNotificationStore::process(const AgentRunEvent& event)
{
    switch (event.kind.which()) {
    case AgentRunEventKind::Case::settled:
        if (hasSettledRecord(event.runID))
            return true;
        if (!resolveInputRequests(event.runID, AgentInputResolution::runSettled))
            return false;
        return addRecord(event);
    case AgentRunEventKind::Case::needsInput:
        if (hasOpenInputRequest(event.runID) || hasSettledRecord(event.runID))
            return true;
        return addRecord(event);
    case AgentRunEventKind::Case::inputResolved:
        return resolveInputRequests(event.runID, AgentInputResolution::answered);
    }
    return true;
}

bool AppNotificationStore::hasSettledRecord(const QUuid& runID) const
{
    return std::any_of(m_records.cbegin(), m_records.cend(), [&](const AppNotificationRecord& r) {
        return r.runID == runID && r.kind.which() == AppNotificationKind::Case::settled;
    });
}

bool AppNotificationStore::hasOpenInputRequest(const QUuid& runID) const
{
    return std::any_of(m_records.cbegin(), m_records.cend(),
                       [&](const AppNotificationRecord& r) { return r.runID == runID && r.isOpenRequest(); });
}

bool AppNotificationStore::addRecord(const AgentRunEvent& event)
{
    const QDateTime now = currentTime();
    const bool bannersOn = switchOn(bannersKey, false);
    const bool soundOn = switchOn(finishSoundKey, true);
    const bool requestsOn = switchOn(inputRequestsKey, true);
    const auto authorization = m_services.systemNotifications ? m_services.systemNotifications->authorizationStatus()
                                                              : SystemNotificationAuthorization::notDetermined;
    const bool soundAllowed =
        !m_lastSoundAt || m_lastSoundAt->msecsTo(now) >= std::chrono::milliseconds(soundInterval).count();

    const auto request = event.kind.request();
    const auto outcome = event.kind.outcome();
    if ((request && !requestsOn) || outcome == AgentRunOutcome::cancelled)
        return true;

    const bool attended = m_attention.attends(event);
    const bool visible = m_attention.shows(event);
    const bool authorized = authorization == SystemNotificationAuthorization::authorized
        || authorization == SystemNotificationAuthorization::provisional;
    const bool banner = !attended && !visible && bannersOn && authorized;
    const bool sound = !attended && soundOn && soundAllowed;

    AppNotificationRecord record;
    record.id = QUuid::createUuid();
    record.runID = event.runID;
    record.target = event.target;
    record.profileID = event.profileID;
    record.routineID = event.routineID;
    record.kind = request ? AppNotificationKind::needsInput(*request)
                          : AppNotificationKind::settled(outcome.value_or(AgentRunOutcome::completed));
    record.createdAt = event.occurredAt;
    record.isRead = attended;
    // A terminal pane in front of the user is answered there and then.
    if (attended && request && event.target.source == AgentRunSource::codeTerminal)
        record.resolution = AgentInputResolution::attended;

    QList<AppNotificationRecord> next;
    next.reserve(m_records.size() + 1);
    next.append(record);
    next.append(m_records);
    next = prune(std::move(next), now);

    QSet<QUuid> kept;
    kept.reserve(next.size());
    for (const AppNotificationRecord& r : std::as_const(next))
        kept.insert(r.id);
    QList<QUuid> removed;
    for (const AppNotificationRecord& r : std::as_const(m_records)) {
        if (!kept.contains(r.id))
            removed.append(r.id);
    }

    if (!persist(next))
        return false;
    publish(std::move(next));
    if (!removed.isEmpty())
        withdrawSystemNotifications(removed);
    if (sound) {
        m_lastSoundAt = now;
        if (m_services.soundPlayer)
            m_services.soundPlayer->play();
    }
    if (banner && kept.contains(record.id))
        scheduleBanner(record, {record.id, bannerTitle(event), bannerBody(event)});
    return true;
}

bool AppNotificationStore::resolveInputRequests(const QUuid& runID, AgentInputResolution resolution)
{
    QList<AppNotificationRecord> next = m_records;
    QList<QUuid> resolved;
    for (AppNotificationRecord& record : next) {
        if (record.runID == runID && record.isOpenRequest()) {
            record.resolution = resolution;
            record.isRead = true;
            resolved.append(record.id);
        }
    }
    if (resolved.isEmpty())
        return true;
    if (!persist(next))
        return false;
    publish(std::move(next));
    withdrawSystemNotifications(resolved);
    return true;
}

void AppNotificationStore::markRead(const QSet<QUuid>& ids)
{
    QList<AppNotificationRecord> next = m_records;
    QList<QUuid> marked;
    for (AppNotificationRecord& record : next) {
        if (!record.isRead && ids.contains(record.id)) {
            record.isRead = true;
            marked.append(record.id);
        }
    }
    if (marked.isEmpty() || !persist(next))
        return;
    publish(std::move(next));
    withdrawSystemNotifications(marked);
}

void AppNotificationStore::markTerminalRequestsAttended(const NotificationTarget& target)
{
    if (target.source != AgentRunSource::codeTerminal)
        return;
    QList<QUuid> runs;
    for (const AppNotificationRecord& record : std::as_const(m_records)) {
        if (record.isOpenRequest() && record.target == target && !runs.contains(record.runID))
            runs.append(record.runID);
    }
    // A run that could not be saved leaves its error text; the others still go ahead.
    for (const QUuid& run : std::as_const(runs))
        resolveInputRequests(run, AgentInputResolution::attended);
}

std::optional<AppNotificationRecord> AppNotificationStore::recordWithID(const QUuid& id) const
{
    for (const AppNotificationRecord& record : m_records) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

void AppNotificationStore::flush()
{
    if (m_pendingEvents.empty())
        persist(m_records);
    else
        drainPendingEvents();
    m_saves.drain();
}

bool AppNotificationStore::persist(const QList<AppNotificationRecord>& records)
{
    if (!m_allowsPersistence) {
        setLastPersistenceError(QString::fromLatin1(unpreservedMessage));
        return false;
    }
    if (m_isArchiveReadOnly)
        return false;
    // The list is shared, not copied, and encoded on the write queue.
    m_saves.submit(
        [file = m_file, records]() -> Expected<Ok, SaveError> {
            AppNotificationArchive archive;
            archive.records = records;
            if (auto written = file.saveDocument(archive, {}, true); !written)
                return unexpected(written.error());
            return Ok{};
        },
        [this](const Expected<Ok, SaveError>& outcome) { saved(outcome); });
    return true;
}

bool AppNotificationStore::setRecords(const QList<AppNotificationRecord>& records)
{
    if (!persist(records))
        return false;
    publish(records);
    return true;
}

void AppNotificationStore::publish(QList<AppNotificationRecord> records)
{
    if (records == m_records)
        return;
    m_records = std::move(records);
    emit recordsChanged();
}

void AppNotificationStore::setLastPersistenceError(const std::optional<QString>& message)
{
    if (message == m_lastPersistenceError)
        return;
    m_lastPersistenceError = message;
    emit lastPersistenceErrorChanged();
}

QList<AppNotificationRecord> AppNotificationStore::prune(QList<AppNotificationRecord> records, const QDateTime& now)
{
    records.removeIf([&](const AppNotificationRecord& r) { return r.createdAt.msecsTo(now) > maxAgeSeconds * 1000; });
    sortNewestFirst(records);
    if (records.size() <= maxRecords)
        return records;
    QList<AppNotificationRecord> open;
    QList<AppNotificationRecord> unread;
    QList<AppNotificationRecord> read;
    for (AppNotificationRecord& r : records) {
        if (r.isOpenRequest())
            open.append(std::move(r));
        else if (!r.isRead)
            unread.append(std::move(r));
        else
            read.append(std::move(r));
    }
    QList<AppNotificationRecord> kept;
    kept.reserve(maxRecords);
    for (QList<AppNotificationRecord>* group : {&open, &unread, &read}) {
        const qsizetype room = maxRecords - kept.size();
        kept.append(group->first(std::min(room, group->size())));
    }
    sortNewestFirst(kept);
    return kept;
}

QString AppNotificationStore::bannerTitle(const AgentRunEvent& event)
{
    if (event.kind.which() == AgentRunEventKind::Case::needsInput)
        return event.agentName + QStringLiteral(" needs your input");
    if (event.kind.outcome() == AgentRunOutcome::failed)
        return event.agentName + QStringLiteral(" needs attention");
    return event.agentName + QStringLiteral(" finished");
}

QString AppNotificationStore::bannerBody(const AgentRunEvent& event)
{
    const bool asks = event.kind.which() == AgentRunEventKind::Case::needsInput;
    if (event.routineID) {
        if (asks)
            return QStringLiteral("A scheduled routine is waiting on you.");
        if (event.kind.outcome() == AgentRunOutcome::failed)
            return QStringLiteral("A scheduled routine needs attention.");
        return QStringLiteral("A scheduled routine finished.");
    }
    if (event.target.source == AgentRunSource::agentChat)
        return asks ? QStringLiteral("Open Quorvantel One to answer.") : QStringLiteral("Open Quorvantel One to view the result.");
    return asks ? QStringLiteral("Open the Code workspace to answer.")
                : QStringLiteral("Open the Code workspace to view the result.");
}

void AppNotificationStore::scheduleBanner(const AppNotificationRecord& record, const SystemNotificationRequest& request)
{
    delete m_pendingSchedules.take(record.id);
    m_pendingSchedules.insert(record.id, new NotificationBannerTask(this, request));
}

void AppNotificationStore::bannerTaskEnded(const QUuid& recordID, NotificationBannerTask* task)
{
    if (m_pendingSchedules.value(recordID) == task)
        m_pendingSchedules.remove(recordID);
    task->deleteLater();
}

void AppNotificationStore::withdrawSystemNotifications(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids)
        delete m_pendingSchedules.take(id);
    if (m_services.systemNotifications)
        m_services.systemNotifications->withdraw(ids);
}

} // namespace qv
