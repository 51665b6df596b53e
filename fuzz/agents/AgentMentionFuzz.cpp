// Mentions in arbitrary text, lone surrogates and combining marks included: the search
// never reads past the text, and a mention found is found again with the text around it.
#include "agents/profiles/AgentMentionSource.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte splits the rest into a name and a text, both read as UTF-16.
    const size_t split = std::min<size_t>(data[0], size - 1) & ~size_t(1);
    const auto units = [&](size_t from, size_t to) {
        return QString(reinterpret_cast<const QChar*>(data + from), qsizetype((to - from) / 2));
    };
    const QString name = units(1, 1 + split);
    const QString text = units(1 + split, size);
    const qv::AgentProfile profile(QUuid(), name);
    const bool mentioned = qv::AgentMentionSource::isMentioned(profile, text);
    if (mentioned && !qv::AgentMentionSource::isMentioned(profile, QStringLiteral("x ") + text + QStringLiteral(" x")))
        std::abort();
    const QString handle = qv::AgentMentionSource::handle(name);
    if (!handle.isEmpty() && !qv::AgentMentionSource::isMentioned(profile, QLatin1Char('@') + handle))
        std::abort();
    (void)qv::AgentMentionSource::suggestions({profile}, text.left(8), 4);
    (void)qv::agentMessageSummary(name, text);
    return 0;
}
