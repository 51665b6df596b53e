#pragma once

#include "base/ConstantTimeEquals.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// The gateway's live sessions, found by the SHA-256 digest of their bearer token (the token
// itself is never kept) and by session id. A session is under a digest exactly when its id
// is known; removal takes it out of both before the caller closes it, so a request that
// comes while it closes no longer finds it. Used on the gateway's thread only.
template <typename Session>
class PluginGatewaySessionTable {
public:
    // False, changing nothing, when the id or the digest is already in use.
    bool insert(const QUuid& id, const QString& digest, Session session)
    {
        if (m_digests.contains(id) || m_sessions.contains(digest))
            return false;
        m_digests.insert(id, digest);
        m_sessions.insert(digest, std::move(session));
        return true;
    }

    // The session under `digest`. The hash finds the candidate; the stored digest is then
    // confirmed in constant time, so no answer's timing depends on how much of it matched.
    const Session* find(const QString& digest) const
    {
        const auto found = m_sessions.constFind(digest);
        if (found == m_sessions.cend() || !constantTimeEquals(found.key().toLatin1(), digest.toLatin1()))
            return nullptr;
        return &found.value();
    }

    // Takes the session out; nothing for an unknown id.
    std::optional<Session> remove(const QUuid& id)
    {
        const auto digest = m_digests.constFind(id);
        if (digest == m_digests.cend())
            return std::nullopt;
        std::optional<Session> session = m_sessions.take(*digest);
        m_digests.erase(digest);
        return session;
    }

    // Takes out every session for which `matches` holds, in no particular order.
    template <typename Predicate>
    QList<Session> removeIf(Predicate matches)
    {
        QList<Session> taken;
        for (auto it = m_digests.begin(); it != m_digests.end();) {
            const auto session = m_sessions.constFind(it.value());
            if (session != m_sessions.cend() && matches(it.key(), session.value())) {
                taken.append(m_sessions.take(it.value()));
                it = m_digests.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    QList<Session> removeAll()
    {
        return removeIf([](const QUuid&, const Session&) { return true; });
    }

    bool containsID(const QUuid& id) const { return m_digests.contains(id); }
    qsizetype size() const { return m_digests.size(); }

private:
    QHash<QString, Session> m_sessions; // token digest → session
    QHash<QUuid, QString> m_digests;    // session id → token digest
};

} // namespace qv
