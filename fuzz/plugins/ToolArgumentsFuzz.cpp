// A tool call's arguments from arbitrary bytes (the first byte picks the plugin, the rest is
// the arguments' JSON): the fingerprint is a 64-digit lowercase hex digest that does not
// depend on how the object was written; summaries always start with the detail and never
// split a value inside a character; the full-argument text reads back to the same object.
#include "plugins/Plugin.h"
#include "plugins/PluginActionFingerprint.h"
#include "plugins/ToolArgumentSummary.h"

#include "support/FuzzInput.h"

#include <QJsonArray>
#include <QJsonDocument>

using qv::fuzz::require;

namespace {

void checkCuts(const QJsonValue& value)
{
    if (value.isString()) {
        const QString text = value.toString();
        const QString cut = qv::firstGraphemes(text, qv::kArgumentSummaryValueLimit);
        require(text.startsWith(cut));
        require(cut.size() == text.size() || !cut.isEmpty());
        // A cut never ends between the two halves of a surrogate pair.
        require(cut.isEmpty() || !cut.back().isHighSurrogate() || cut.size() == text.size());
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            checkCuts(v);
    } else if (value.isObject()) {
        for (const QJsonValue& v : value.toObject())
            checkCuts(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto pick = qv::fuzz::take<uint8_t>(data, size);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const QJsonObject arguments = doc.object();
    const qv::PluginID id = qv::allPluginIDs()[pick % qv::kPluginIDCount];
    const QString rawID = pick >= 250 ? QStringLiteral("unknown") : qv::pluginIDRawValue(id);

    const std::optional<QString> digest = qv::PluginActionFingerprint::digest(id, QStringLiteral("tool"), arguments);
    require(digest.has_value() == qv::jsonNumbersAreFinite(arguments));
    if (digest) {
        require(digest->size() == 64);
        for (QChar c : *digest)
            require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        // Written again (other spacing, keys already sorted), the same call has the same print.
        const QJsonObject again = QJsonDocument::fromJson(QJsonDocument(arguments).toJson(QJsonDocument::Indented)).object();
        require(qv::PluginActionFingerprint::digest(id, QStringLiteral("tool"), again) == digest);
    }

    const QString detail = QStringLiteral("detail");
    const QString line = qv::summarizeToolArguments(detail, rawID, arguments);
    require(line.startsWith(detail));
    (void)qv::summarizeAdArguments(arguments);
    (void)qv::summarizeCommonArguments(detail, arguments);
    checkCuts(arguments);

    const std::optional<QString> full = qv::fullToolArgumentsText(arguments);
    require(full.has_value());
    require(QJsonDocument::fromJson(full->toUtf8()).object() == arguments);
    (void)qv::Plugin::card(id).classifyTool(line);
    return 0;
}
