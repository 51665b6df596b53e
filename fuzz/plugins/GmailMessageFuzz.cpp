// A fetched Gmail message from arbitrary JSON: the summary always has its fields, the body is
// at most 2,000 characters and marked truncated only when cut there, and the snippet at most
// 200; part trees of any depth or width are read without recursion.
#include "plugins/vendors/GmailPlugin.h"

#include "base/GraphemeText.h"
#include "support/FuzzInput.h"
#include "support/FuzzJSON.h"


using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QJsonObject> message = qv::fuzz::jsonObjectInput(data, size);
    if (!message)
        return 0;
    const QJsonObject summary = qv::gmailMessageSummary(*message);
    for (const char* key : {"id", "threadId", "snippet", "from", "to", "subject", "date", "body"})
        require(summary.value(QLatin1String(key)).isString());
    const QString body = summary.value(QLatin1String("body")).toString();
    const qsizetype characters = qv::GraphemeText::count(body);
    require(characters <= 2000);
    require(!summary.value(QLatin1String("truncated")).toBool() || characters == 2000);
    require(qv::GraphemeText::count(summary.value(QLatin1String("snippet")).toString()) <= 200);
    require(!summary.contains(QLatin1String("cc")) || !summary.value(QLatin1String("cc")).toString().isEmpty());
    return 0;
}
