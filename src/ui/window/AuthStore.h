#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace qv {

// The sign-in store as the window sees it: the phase, restoring the stored session and
// verifying it. Until browser sign-in exists this is a stand-in whose restore asks an
// injected restorer; with none given the local user counts as signed in, so the window
// reaches its signed-in surface.
class AuthStore : public QObject {
    Q_OBJECT
public:
    enum class Phase { signingIn, restoring, signedOut, signedIn };
    Q_ENUM(Phase)

    // Finds the stored session and hands the phase it ends in to `done`, now or later.
    using Restorer = std::function<void(std::function<void(Phase)> done)>;

    explicit AuthStore(Restorer restorer = {}, QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    // Moves the phase; the sign-in and sign-out flows of the real store go through here.
    void setPhase(Phase phase);

    // Moves the phase from `restoring` to what the stored session gives; a restore that
    // finishes after the phase has moved on changes nothing.
    void restore();
    // Checks that the service still accepts the session, then calls `done`.
    void verifySession(std::function<void()> done);
    int verifications() const { return m_verifications; }

signals:
    void phaseChanged();

private:
    Restorer m_restorer;
    Phase m_phase = Phase::restoring;
    int m_verifications = 0;
};

// The "auth_phase" value of an analytics event: "signing_in", "restoring", "signed_out",
// "signed_in".
QString analyticsName(AuthStore::Phase phase);

} // namespace qv
