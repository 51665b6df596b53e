/*
 * Holds the sign-in phase and announces each actual change of it through phaseChanged. A restore
 * passes its result through setPhase, while verifySession only counts the call and runs its
 * callback before returning.
 */
#include "ui/window/AuthStore.h"

#include <QPointer>

namespace qv {

AuthStore::AuthStore(Restorer restorer, QObject* parent)
    : QObject(parent), m_restorer(std::move(restorer))
{
    if (!m_restorer)
        m_restorer = [](std::function<void(Phase)> done) { done(Phase::signedIn); };
}

void AuthStore::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void AuthStore::restore()
{
    // The callback may come late: the guarded pointer covers a store destroyed meanwhile, and a
    // result of restoring is ignored like one arriving too late.
    QPointer<AuthStore> self(this);
    m_restorer([self](Phase result) {
        if (self && self->m_phase == Phase::restoring && result != Phase::restoring)
            self->setPhase(result);
    });
}

void AuthStore::verifySession(std::function<void()> done)
{
    ++m_verifications;
    if (done)
        done();
}

QString analyticsName(AuthStore::Phase phase)
{
    switch (phase) {
    case AuthStore::Phase::signingIn: return QStringLiteral("signing_in");
    case AuthStore::Phase::restoring: return QStringLiteral("restoring");
    case AuthStore::Phase::signedOut: return QStringLiteral("signed_out");
    case AuthStore::Phase::signedIn: return QStringLiteral("signed_in");
    }
    return QStringLiteral("restoring");
}

} // namespace qv
