/*
 * Keeps a plain pointer to the attached sign-in store until reset, and runs refresh's callback
 * before refresh returns.
 */
#include "ui/window/CreditStore.h"

namespace qv {

CreditStore::CreditStore(QObject* parent)
    : QObject(parent)
{
}

void CreditStore::attach(AuthStore* auth)
{
    m_auth = auth;
    ++m_attaches;
}

void CreditStore::refresh(std::function<void()> done)
{
    ++m_refreshes;
    if (done)
        done();
}

void CreditStore::reset()
{
    m_auth = nullptr;
    ++m_resets;
}

} // namespace qv
