// An upstream tool from arbitrary JSON (the first byte picks the plugin): its safe name
// starts with the plugin id and "__" and holds at most 120 characters; its exposed form,
// when there is one, carries that name, a description that starts with the bracketed
// plugin name and holds no control character but line feeds, and a title of at most 160
// characters; building routes from it never crashes.
#include "plugins/Plugin.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginToolDiscovery.h"

#include "support/FuzzInput.h"

#include <QJsonDocument>
#include <QTextBoundaryFinder>

using qv::fuzz::require;
using namespace qv;

namespace {

int graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t pick = qv::fuzz::take<uint8_t>(data, size);
    const PluginID plugin = allPluginIDs()[pick % kPluginIDCount];
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonObject upstream = doc.isObject() ? doc.object() : QJsonObject{{"name", QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))}};
    const QString name = upstream.value(QLatin1String("name")).toString();

    const QString safe = PluginGatewayDescriptor::safeToolName(plugin, name);
    require(safe.startsWith(pluginIDRawValue(plugin) + QStringLiteral("__")));
    require(graphemes(safe) <= kSafeToolNameLimit);

    const QString pluginName = Plugin::card(plugin).name;
    const auto note = PluginGatewayDescriptor::approvalNote(plugin, name);
    const auto exposed = PluginGatewayDescriptor::exposedTool(upstream, safe, pluginName, note);
    if (exposed) {
        require(exposed->name == safe);
        require(exposed->description.startsWith(u'[' + pluginName + QStringLiteral("] ")));
        if (!note) {
            for (const QChar c : exposed->description)
                require(c == u'\n' || c.category() != QChar::Other_Control);
        }
        require(!exposed->title || graphemes(*exposed->title) <= kExposedTitleLimit);
    }

    PluginGatewayDescriptor descriptor;
    descriptor.id = plugin;
    descriptor.name = pluginName;
    (void)buildGatewayToolRoutes({PluginGatewayDiscoveryResult{plugin, descriptor, nullptr, {upstream, upstream}}});
    return 0;
}
