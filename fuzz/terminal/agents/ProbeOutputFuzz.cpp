// The login shell's output is whatever the user's start-up files print around our markers:
// parsing it must never fail, and what it yields must keep the shapes the launch code
// relies on.
#include "terminal/agents/AgentAvailability.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto result = qv::AgentAvailability::parseProbeOutput(output);
    for (const QString& entry : result.environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0 || entry.contains(QChar(0)))
            std::abort();
        const QString name = entry.left(eq);
        if (name == QLatin1String("TERM") || name == QLatin1String("PWD") || name == QLatin1String("SHLVL"))
            std::abort();
    }
    for (auto it = result.executables.cbegin(); it != result.executables.cend(); ++it) {
        if (it.value().isEmpty() || it.value().contains(QChar(0)))
            std::abort();
    }
    if (!output.contains("__QVONE_ENV__") && !(result.environment.isEmpty() && result.executables.isEmpty()))
        std::abort();
    return 0;
}
