#include "account/CreditStore.h"

#include "account/AuthStore.h"

namespace qv {

// One fetch and whoever waits on it. A fetch that reset() dropped is cancelled: it may still
// hear from the service, and changes nothing when it does.
struct CreditStore::Fetch {
    bool cancelled = false;
    QList<std::function<void()>> waiters;
};

CreditStore::CreditStore(std::optional<AuthAPI> apiOverride, QObject* parent)
    : QObject(parent), m_apiOverride(std::move(apiOverride))
{
}

CreditStore::~CreditStore()
{
    if (m_inFlight)
        m_inFlight->cancelled = true;
}

void CreditStore::attach(AuthStore* auth)
{
    m_auth = auth;
    if (m_apiOverride)
        m_api = m_apiOverride;
    else if (auth)
        m_api = AuthAPI(auth->api().environment(), AuthAPI::sharedSession());
    else
        m_api.reset();
}

void CreditStore::reset()
{
    if (auto flight = std::exchange(m_inFlight, nullptr))
        flight->cancelled = true;
    if (m_snapshot) {
        m_snapshot.reset();
        emit snapshotChanged();
    }
    setLoading(false);
    setLastError(std::nullopt);
    m_auth = nullptr;
    m_api.reset();
}

void CreditStore::refresh(std::function<void()> done)
{
    if (m_inFlight) {
        if (done)
            m_inFlight->waiters.append(std::move(done));
        return;
    }
    auto flight = std::make_shared<Fetch>();
    if (done)
        flight->waiters.append(std::move(done));
    m_inFlight = flight;
    fetch(flight);
}

void CreditStore::fetch(const std::shared_ptr<Fetch>& flight)
{
    if (!m_auth || m_auth->phase() != AuthStore::Phase::signedIn || !m_api)
        return end(flight);
    if (!m_snapshot)
        setLoading(true);
    QPointer<CreditStore> self(this);
    const AuthAPI api = *m_api;
    m_auth->validAccessToken([self, flight, api](Expected<QString, AuthAPIError> token) {
        if (!self)
            return;
        if (!token)
            return self->fail(flight, token.error());
        api.creditBalance(*token, [self, flight](Expected<CreditBalance, AuthAPIError> answer) {
            if (!self)
                return;
            if (!answer)
                return self->fail(flight, answer.error());
            self->succeed(flight, std::move(*answer));
        });
    });
}

void CreditStore::succeed(const std::shared_ptr<Fetch>& flight, CreditBalance balance)
{
    if (!flight->cancelled) {
        m_snapshot = std::move(balance);
        emit snapshotChanged();
        setLastError(std::nullopt);
    }
    end(flight);
}

void CreditStore::fail(const std::shared_ptr<Fetch>& flight, const AuthAPIError& error)
{
    const AuthAPIError cancelled = AuthStore::cancelledError();
    const bool isCancellation = error.kind == cancelled.kind && error.message == cancelled.message;
    if (!flight->cancelled && !isCancellation)
        setLastError(error.errorDescription());
    end(flight);
}

void CreditStore::end(const std::shared_ptr<Fetch>& flight)
{
    // A fetch that reset() dropped must not touch the slot or the flag of the one after it.
    if (m_inFlight == flight) {
        m_inFlight.reset();
        setLoading(false);
    }
    const QList<std::function<void()>> waiters = std::exchange(flight->waiters, {});
    for (const auto& done : waiters)
        done();
}

void CreditStore::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void CreditStore::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

} // namespace qv
