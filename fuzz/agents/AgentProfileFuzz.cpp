// agents.json elements from arbitrary bytes: what decodes is written back and decoded again
// to the same profile, and its lists stay normalised.
#include "agents/profiles/AgentProfile.h"
#include "chat/ChatThread.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonArray elements = document.isArray() ? document.array() : QJsonArray{document.object()};
    for (const QJsonValue& element : elements) {
        auto profile = qv::AgentProfile::fromJSON(element);
        if (!profile)
            continue;
        const QStringList& disabled = profile->disabledPluginIDs();
        if (!std::is_sorted(disabled.begin(), disabled.end())
            || std::adjacent_find(disabled.begin(), disabled.end()) != disabled.end())
            std::abort();
        if (profile->places().contains(QStringLiteral("/")) || profile->places().contains(QString()))
            std::abort();
        (void)profile->effectiveRunMode();
        (void)profile->effectiveProviderOptions();
        auto again = qv::AgentProfile::fromJSON(profile->toJSON());
        if (!again)
            std::abort();
        // Creation times are stored to the second.
        qv::AgentProfile expected = profile.value();
        expected.createdAt = expected.createdAt.toUTC();
        expected.createdAt.setTime(QTime(expected.createdAt.time().hour(), expected.createdAt.time().minute(),
                                         expected.createdAt.time().second()));
        if (again.value() != expected)
            std::abort();
    }
    return 0;
}
