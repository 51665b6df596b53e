/*
 * Supplies store tests with doubles that record what the store asks for and leave the timing of
 * each answer to the test. After open() builds the store on them, a delivery stays pending until
 * answer() is called and a delay lasts until fireNext(). Both run the store's callbacks directly,
 * while work queued on the main loop needs settle(). The event builders at the end make the input
 * to feed in.
 */
#pragma once

// A notification store on a temporary data folder, with a counting desktop client, a
// counting bell, its own preferences file, a clock the test sets and waits the test fires.
#include "base/Preferences.h"
#include "notifications/AppNotificationStore.h"
#include "notifications/NotificationSoundPlaying.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

class CountingNotificationClient final : public SystemNotificationDelivering {
public:
    struct Delivery {
        SystemNotificationRequest request;
        std::function<void(std::optional<QString>)> done;
    };

    SystemNotificationAuthorization status = SystemNotificationAuthorization::authorized;
    QList<Delivery> deliveries;
    QList<QList<QUuid>> withdrawals;

    SystemNotificationAuthorization authorizationStatus() const override { return status; }
    void refreshAuthorization() override {}
    // Grants at once whatever `status` holds, and leaves `status` as it is.
    void requestAuthorization(std::function<void(bool)> done) override { done(true); }
    void deliver(const SystemNotificationRequest& request, std::function<void(std::optional<QString>)> done) override
    {
        deliveries.append({request, std::move(done)});
    }
    void withdraw(const QList<QUuid>& recordIDs) override { withdrawals.append(recordIDs); }

    // Answers the delivery at `index`, as the desktop would, later.
    void answer(qsizetype index, std::optional<QString> error = std::nullopt)
    {
        // The callback is taken out before it runs, so answering the same index twice does nothing
        // the second time, and a new delivery made from within the callback can grow the list
        // without disturbing it. The index must exist.
        auto done = std::exchange(deliveries[index].done, nullptr);
        if (done)
            done(std::move(error));
    }
    bool withdrew(const QUuid& id) const
    {
        for (const QList<QUuid>& ids : withdrawals) {
            if (ids.contains(id))
                return true;
        }
        return false;
    }
};

class CountingSoundPlayer final : public NotificationSoundPlaying {
public:
    int plays = 0;
    void play() override { ++plays; }
};

// Waits that end only when the test fires them.
class ManualSleep {
public:
    struct Wait {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        bool cancelled = false;
        bool fired = false;
    };

    ContinuousSleep sleep()
    {
        // The returned function keeps a pointer to this object, so it must not be called after the
        // ManualSleep is gone.
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            auto wait = std::make_shared<Wait>(Wait{delay, std::move(fire)});
            m_waits.append(wait);
            // Cancelling only sets a flag. The wait stays in the list, where delays() still
            // reports it, and the shared pointer keeps it valid for a late cancel.
            return [wait] { wait->cancelled = true; };
        };
    }
    // The waits still to end, oldest first.
    QList<std::shared_ptr<Wait>> open() const
    {
        QList<std::shared_ptr<Wait>> out;
        for (const auto& w : m_waits) {
            if (!w->cancelled && !w->fired)
                out.append(w);
        }
        return out;
    }
    // The delays of all waits in the order they were asked for, ended and cancelled ones included,
    // so a test can check a whole sequence of retries.
    QList<std::chrono::milliseconds> delays() const
    {
        QList<std::chrono::milliseconds> out;
        for (const auto& w : m_waits)
            out.append(w->delay);
        return out;
    }
    // Ends the oldest open wait; false when none is open.
    bool fireNext()
    {
        const auto waits = open();
        if (waits.isEmpty())
            return false;
        // Marked before the callback runs, so a nested fireNext() goes on to the next wait. The
        // local list keeps this wait alive if the callback starts new ones.
        waits.first()->fired = true;
        waits.first()->fire();
        return true;
    }

private:
    QList<std::shared_ptr<Wait>> m_waits;
};

struct NotificationStoreFixture {
    // The order of these members matters: each path is built from the one above it, and the store
    // comes last so that it is destroyed before the objects it points to.
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/data");
    QString path = folder + QStringLiteral("/notifications.json");
    Preferences defaults{dir.path() + QStringLiteral("/preferences.json")};
    CountingNotificationClient client;
    CountingSoundPlayer player;
    ManualSleep waits;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    std::unique_ptr<AppNotificationStore> store;

    NotificationStoreFixture() { defaults.setBool(QString::fromLatin1(AppNotificationStore::bannersKey), true); }

    AppNotificationStore& open()
    {
        // Without this the new store would be built while the old one still existed, and two
        // stores would share one folder.
        store.reset();
        store = std::make_unique<AppNotificationStore>(
            folder, AppNotificationStoreServices{&client, &player, &defaults, [this] { return now; }, waits.sleep()});
        return *store;
    }

    // The file as the store's queued saves leave it.
    QByteArray fileBytes() const
    {
        // Saves are queued, so reading straight away could return older contents. A file that
        // can't be opened gives the same empty result as an empty file.
        if (store)
            store->waitForSaves();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(folder);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    // Saves fail from now on, even as root: the rename meets a folder.
    void breakSaves() const
    {
        // A file can't be renamed over a folder, so the old file makes way for a folder of the
        // same name, and the entry inside keeps that folder from being empty.
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/blocker"));
    }
    // Clears the way for the next save; the contents removed by breakSaves do not come back by
    // themselves.
    void mendSaves() const { QDir(path).removeRecursively(); }

    // Runs the main loop's pending turns: queued deliveries and banner tasks.
    static void settle()
    {
        // Several passes, because work done in one may queue more for the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// Unless a test passes a target, its events share one fixed chat, so they differ by run, kind and
// time alone.
inline AgentRunEvent runEvent(const QUuid& run, AgentRunEventKind kind, const QDateTime& at,
                              NotificationTarget target = {AgentRunSource::agentChat, QUuid(0x1u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)})
{
    AgentRunEvent e;
    e.runID = run;
    e.target = target;
    e.agentName = QStringLiteral("Ada");
    e.occurredAt = at;
    e.kind = std::move(kind);
    return e;
}

inline AgentRunEventKind completed() { return AgentRunEventKind::settled(AgentRunOutcome::completed); }
inline AgentRunEventKind failed() { return AgentRunEventKind::settled(AgentRunOutcome::failed); }
inline AgentRunEventKind cancelled() { return AgentRunEventKind::settled(AgentRunOutcome::cancelled); }
inline AgentRunEventKind asks() { return AgentRunEventKind::needsInput({AgentInputRequestKind::question}); }
inline AgentRunEventKind answered() { return AgentRunEventKind::inputResolved(); }

} // namespace qv::test
