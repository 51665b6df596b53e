// Relayed vendors' tool policies over arbitrary names and arguments. The first two bytes give
// the name's length in UTF-16 units (read raw, so lone surrogates occur), an optional byte
// repeats a vendor prefix inside it, and the rest is the arguments' JSON. Every policy ends in
// a class, every class but a safe read carries a reason, and every summary value stays within
// its cut.
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include "support/FuzzInput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

using qv::fuzz::require;

namespace {

int graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

void checkRisk(const qv::PluginToolRisk& risk)
{
    require((risk.kind() == qv::PluginToolRisk::Kind::safeRead) == risk.reason().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = qv::fuzz::take<uint16_t>(data, size);
    const auto prefixPick = qv::fuzz::take<uint8_t>(data, size);
    const size_t units = std::min<size_t>(length, size / 2);
    QString name(reinterpret_cast<const QChar*>(data), qsizetype(units));
    data += units * 2;
    size -= units * 2;
    static const QString prefixes[] = {
        QStringLiteral("mcp__quorvantel_plugins__cloudflare__"), QStringLiteral("github:"), QStringLiteral("sentry/"),
        QStringLiteral("mcp__notion-"), QStringLiteral("notion_"), QStringLiteral("fal__"), QStringLiteral("linear__"),
    };
    if (prefixPick < 2 * std::size(prefixes)) {
        const QString& prefix = prefixes[prefixPick % std::size(prefixes)];
        name.insert(name.size() / 2, prefix + prefix);
        if (prefixPick >= std::size(prefixes))
            name.prepend(prefix);
    }

    using Classifier = qv::PluginToolRisk (*)(const QString&);
    for (Classifier classify : {qv::classifyCloudflareTool, qv::classifyGitHubTool, qv::classifySentryTool,
                                qv::classifySupabaseTool, qv::classifyVercelTool, qv::classifyLinearTool,
                                qv::classifyNotionTool, static_cast<Classifier>(qv::classifyFalTool),
                                qv::classifyHiggsfieldTool, qv::classifyVidIQTool}) {
        const qv::PluginToolRisk first = classify(name);
        checkRisk(first);
        require(classify(name) == first); // no state between calls
    }
    // Both vendors that turn hyphens into underscores leave none behind.
    require(!qv::normaliseSentryToolName(name).contains(QLatin1Char('-')));
    require(!qv::normaliseNotionToolName(name).contains(QLatin1Char('-')));

    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    using Summary = std::optional<QString> (*)(const QJsonValue&);
    const Summary summaries[] = {qv::cloudflareArgumentSummary, qv::gitHubArgumentSummary, qv::sentryArgumentSummary,
                                 qv::supabaseArgumentSummary, qv::vercelArgumentSummary, qv::linearArgumentSummary,
                                 qv::notionArgumentSummary, qv::falArgumentSummary, qv::vidIQArgumentSummary};
    const QJsonValue whole = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    for (Summary summary : summaries) {
        const std::optional<QString> line = summary(whole);
        require(!line || !line->isEmpty());
        if (!doc.isObject())
            require(!line);
    }
    // One key at a time, the summary is that key's one line, its value within the cut.
    int keys = 0;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end() && keys < 16; ++it, ++keys) {
        QJsonObject single;
        single.insert(it.key(), it.value());
        for (Summary summary : summaries) {
            const std::optional<QString> line = summary(single);
            if (!line)
                continue;
            const QString head = it.key() + QStringLiteral(": ");
            require(line->startsWith(head));
            require(graphemes(line->mid(head.size())) <= qv::kArgumentSummaryValueLimit);
        }
    }
    return 0;
}
