#pragma once

#include "terminal/session/TerminalContinuity.h"

#include <QString>

#include <functional>
#include <memory>

namespace qv {

class SessionStore;

// Saves and restores the window session of one store. It starts nothing by itself: the
// main window asks it to observe the store, after which every change the store announces
// schedules a save.
class SessionPersistenceController {
public:
    virtual ~SessionPersistenceController() = default;
    // The snapshot file it saves to.
    virtual QString snapshotPath() const = 0;
    // Subscribes to the store's change announcements; the store outlives the controller.
    virtual void observe(SessionStore& store) = 0;
};

// Whether a terminal pane can resume the conversation a continuity names.
using ContinuityCheck = std::function<bool(const TerminalContinuity&)>;

// Builds a store's persistence controller for a snapshot file.
using SessionPersistenceFactory =
    std::function<std::unique_ptr<SessionPersistenceController>(const QString& snapshotPath, ContinuityCheck canResume)>;

} // namespace qv
