#pragma once

#include "account/AccountRecords.h"
#include "account/AuthAPI.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthStore;

// The signed-in account's credit balance for the views: fetched with a token from the auth
// store, one fetch at a time however many ask, and never kept on disk. Main thread only.
// The window drives it: attach and refresh when it appears, refresh again on activation,
// reset whenever the account is no longer signed in.
class CreditStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool hasBalance READ hasBalance NOTIFY snapshotChanged)
    Q_PROPERTY(qint64 balance READ balance NOTIFY snapshotChanged)
public:
    // `apiOverride` replaces the client attach() would build over the auth store's addresses.
    explicit CreditStore(std::optional<AuthAPI> apiOverride = std::nullopt, QObject* parent = nullptr);
    ~CreditStore() override;

    // Binds the store; fetches nothing. Virtual so that a window test can watch the calls.
    virtual void attach(AuthStore* auth);
    // Fetches the balance, or joins the fetch that runs; `done` is called once that fetch is
    // over, whatever came of it.
    virtual void refresh(std::function<void()> done = {});
    // Back to detached: the running fetch is dropped and everything shown is forgotten.
    virtual void reset();

    const std::optional<CreditBalance>& snapshot() const { return m_snapshot; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    bool hasBalance() const { return m_snapshot.has_value(); }
    qint64 balance() const { return m_snapshot ? m_snapshot->balance : 0; }
    AuthStore* auth() const { return m_auth; }
    const std::optional<AuthAPI>& api() const { return m_api; }
    bool isFetching() const { return bool(m_inFlight); }

signals:
    void snapshotChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    struct Fetch;
    void fetch(const std::shared_ptr<Fetch>& flight);
    void succeed(const std::shared_ptr<Fetch>& flight, CreditBalance balance);
    void fail(const std::shared_ptr<Fetch>& flight, const AuthAPIError& error);
    void end(const std::shared_ptr<Fetch>& flight);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);

    std::optional<CreditBalance> m_snapshot;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    QPointer<AuthStore> m_auth;
    const std::optional<AuthAPI> m_apiOverride;
    std::optional<AuthAPI> m_api;
    std::shared_ptr<Fetch> m_inFlight;
};

} // namespace qv
