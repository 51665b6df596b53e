#pragma once

#include "base/AppFlavor.h"

#include <QObject>
#include <QString>

namespace qv {

// The application's updater. With the updater switch off it makes no updater at all and says
// so in the log; with it on it makes one without starting it. Until the appcast reader and
// installer exist, the updater it makes checks nothing.
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUpdater READ hasUpdater CONSTANT)
    Q_PROPERTY(QString commandTitle READ commandTitle NOTIFY stateChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY stateChanged)
public:
    enum class State { idle, checking, downloading, readyToInstall, failed };
    explicit UpdateController(bool updaterEnabled, AppFlavor flavor = AppFlavor::current(), QObject* parent = nullptr);

    bool hasUpdater() const { return m_hasUpdater; }
    bool updaterStarted() const { return m_updaterStarted; }
    // Whether the updater checks on its own; the user's choice once settings offer it.
    bool automaticallyChecksForUpdates() const { return m_hasUpdater; }
    int backgroundChecks() const { return m_backgroundChecks; }

    // Updating is armed once the appcast reader and installer can act; until then the
    // command stays disabled.
    bool isArmed() const { return m_isArmed; }
    void setArmed(bool armed);
    State state() const { return m_state; }
    QString readyVersion() const { return m_readyVersion; }
    void setState(State state, const QString& readyVersion = {});

    // The update command: "Update to <version>…" once a version is staged, else
    // "Check for Updates…"; enabled only when armed and idle or failed.
    QString commandTitle() const;
    bool canCheckForUpdates() const;
    // Starts a user-initiated check when the command is enabled; returns whether it did.
    Q_INVOKABLE bool checkForUpdates();

    // With an updater that checks on its own: start it once and ask for a background check.
    // Otherwise nothing.
    void checkInBackgroundIfEnabled();

signals:
    void backgroundCheckRequested();
    void checkRequested();
    void stateChanged();

private:
    bool m_hasUpdater = false;
    bool m_updaterStarted = false;
    int m_backgroundChecks = 0;
    bool m_isArmed = false;
    State m_state = State::idle;
    QString m_readyVersion;
};

} // namespace qv
