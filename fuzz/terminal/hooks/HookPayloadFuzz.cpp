// Hook payloads as any bytes: reading the event and the tool's session id never crashes, and
// whatever is read is one of the things a hook can report.
#include "support/FuzzInput.h"
#include "terminal/hooks/AgentTerminalHookEvent.h"

#include <QJsonDocument>

using namespace qv;
using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto event = AgentTerminalHookEvent::parse(body);
    const auto sessionID = AgentTerminalHookEvent::agentSessionID(body);

    if (event || sessionID)
        require(QJsonDocument::fromJson(body.toByteArray()).isObject());
    if (sessionID)
        require(!sessionID->isNull() || body.toByteArray().contains("00000000-0000-0000-0000-000000000000"));
    if (!event)
        return 0;
    if (const auto* prompt = event->prompt()) {
        require(!prompt->text.isEmpty());
        require(prompt->text == prompt->text.trimmed());
    } else if (const auto* waiting = event->needsInput()) {
        require(waiting->kind == AgentInputRequestKind::toolApproval || waiting->kind == AgentInputRequestKind::question);
    } else if (const auto* settled = event->settled()) {
        require(settled->outcome == AgentRunOutcome::completed || settled->outcome == AgentRunOutcome::failed);
        require(!settled->providerEventID || settled->outcome == AgentRunOutcome::completed);
    }
    // Reading is a function of the bytes alone.
    require(AgentTerminalHookEvent::parse(body) == event);
    return 0;
}
