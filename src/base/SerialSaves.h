#pragma once

#include "base/AtomicFile.h"

#include <QByteArray>

#include <functional>
#include <memory>

class QObject;

namespace qv {

// A store's writes to disk, run one after another on a serial queue of the store's own, so
// the thread that owns the store never waits on a write or its fsync. The store changes its
// state in memory at once and hands the write a snapshot; a write still waiting when a newer
// one comes is skipped, since the newer one carries the whole content. Each write's outcome
// reaches its report on the thread of `context` (none without a context), in order.
//
// Destroying the saves, or the app quitting (waitForAll), waits for every write queued.
class SerialSaves {
public:
    using Write = std::function<Expected<Ok, SaveError>()>;
    using Report = std::function<void(const Expected<Ok, SaveError>&)>;

    SerialSaves(const QByteArray& queueLabel, QObject* context);
    ~SerialSaves();
    SerialSaves(const SerialSaves&) = delete;
    SerialSaves& operator=(const SerialSaves&) = delete;

    // Queues `write` behind every earlier one.
    void submit(Write write, Report report = {});
    // Returns once every write queued before has run, and hands their reports over first
    // when called on the context's thread. For a quit, a read of the files, and tests.
    void drain();
    bool isIdle() const;

    // Drains every live instance's queue; the app calls it last, before it exits.
    static void waitForAll();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qv
