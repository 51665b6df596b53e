#pragma once

#include <QObject>

#include <functional>

namespace qv {

class AuthStore;

// The account's credit balance. A stand-in until the account's balance is fetched: it keeps
// the sign-in store it is attached to and counts what it was asked to do.
class CreditStore : public QObject {
    Q_OBJECT
public:
    explicit CreditStore(QObject* parent = nullptr);

    void attach(AuthStore* auth);
    void refresh(std::function<void()> done = {});
    // Forgets the balance and the attached store.
    void reset();

    AuthStore* attachedStore() const { return m_auth; }
    int attaches() const { return m_attaches; }
    int refreshes() const { return m_refreshes; }
    int resets() const { return m_resets; }

private:
    AuthStore* m_auth = nullptr;
    int m_attaches = 0;
    int m_refreshes = 0;
    int m_resets = 0;
};

} // namespace qv
