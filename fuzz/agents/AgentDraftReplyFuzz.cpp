// Replies of a drafting turn, as an agent tool may print anything: fences, prose, braces
// that never close, several objects, megabytes. A reply read as a draft always gives a
// one-line name of at most 48 characters and a trimmed brief, and the object found in a
// reply is still an object when written compactly and read again.
//
// The first byte picks how the rest becomes a reply: as it is, or repeated to 10 MB, so a
// small seed reaches the size of a runaway reply.
#include "agents/drafting/AgentDraft.h"
#include "base/GraphemeText.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 'R' && !bytes.isEmpty()) {
        constexpr qsizetype kTenMegabytes = 10 << 20;
        bytes = bytes.repeated(kTenMegabytes / bytes.size() + 1).left(kTenMegabytes);
    }
    const QString reply = QString::fromUtf8(bytes);

    if (const std::optional<QJsonObject> object = qv::extractJSONObject(reply)) {
        const QString compact = QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact));
        if (!qv::extractJSONObject(compact))
            std::abort();
    }
    if (const std::optional<qv::AgentDraft> draft = qv::parseAgentDraft(reply)) {
        if (draft->name.isEmpty() || draft->name.contains(QLatin1Char('\n')) || qv::GraphemeText::count(draft->name) > 48)
            std::abort();
        if (draft->brief.isEmpty() || draft->brief != draft->brief.trimmed() || draft->apiAgentId)
            std::abort();
    }
    return 0;
}
