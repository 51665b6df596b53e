#include "ChatEngineError.h"

namespace qv {

QString ChatEngineError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::unsupported:
        return m_agent.displayName() + QStringLiteral(" can't run in a chat yet — launch it in a terminal instead.");
    case Kind::notInstalled:
        return m_agent.displayName() + QStringLiteral(" isn't on this computer's PATH.");
    case Kind::spawn:
        return m_message;
    case Kind::alreadyRunning:
        return QStringLiteral("A turn is already running.");
    case Kind::missingPluginGateway:
        return QStringLiteral("Quorvantel refused to start plugin tools without a private gateway lease. Try the turn again.");
    }
    return m_message;
}

} // namespace qv
