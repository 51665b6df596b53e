#pragma once

#include "base/AppFlavor.h"

#include <QObject>

namespace qv {

// The application's updater. With the updater switch off it makes no updater at all and says
// so in the log; with it on it makes one without starting it. Until the appcast reader and
// installer exist, the updater it makes checks nothing.
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUpdater READ hasUpdater CONSTANT)
public:
    explicit UpdateController(bool updaterEnabled, AppFlavor flavor = AppFlavor::current(), QObject* parent = nullptr);

    bool hasUpdater() const { return m_hasUpdater; }
    bool updaterStarted() const { return m_updaterStarted; }
    // Whether the updater checks on its own; the user's choice once settings offer it.
    bool automaticallyChecksForUpdates() const { return m_hasUpdater; }
    int backgroundChecks() const { return m_backgroundChecks; }

    // With an updater that checks on its own: start it once and ask for a background check.
    // Otherwise nothing.
    void checkInBackgroundIfEnabled();

signals:
    void backgroundCheckRequested();

private:
    bool m_hasUpdater = false;
    bool m_updaterStarted = false;
    int m_backgroundChecks = 0;
};

} // namespace qv
