#include "MCPTypes.h"

namespace qv {

namespace {
QString str(const char* text) { return QString::fromLatin1(text); }
} // namespace

bool isSupportedMCPProtocolVersion(QStringView version)
{
    for (const char* known : kMCPProtocolVersions) {
        if (version == QLatin1String(known))
            return true;
    }
    return false;
}

QJsonObject MCPTool::toJson() const
{
    QJsonObject out{{str("name"), name}, {str("description"), description}, {str("inputSchema"), inputSchema}};
    if (title)
        out.insert(str("title"), *title);
    if (outputSchema)
        out.insert(str("outputSchema"), *outputSchema);
    if (annotations)
        out.insert(str("annotations"), *annotations);
    return out;
}

MCPCallToolResult MCPCallToolResult::text(const QString& text, bool error)
{
    MCPCallToolResult result;
    result.content.append(QJsonObject{{str("type"), str("text")}, {str("text"), text}});
    if (error)
        result.isError = true;
    return result;
}

QJsonObject MCPCallToolResult::toJson() const
{
    QJsonObject out{{str("content"), content}};
    if (isError)
        out.insert(str("isError"), *isError);
    if (structuredContent)
        out.insert(str("structuredContent"), *structuredContent);
    return out;
}

QJsonObject MCPInitializeResult::toJson() const
{
    QJsonObject capabilities;
    if (offersTools)
        capabilities.insert(str("tools"), QJsonObject{{str("listChanged"), false}});
    QJsonObject out{{str("protocolVersion"), protocolVersion},
                    {str("capabilities"), capabilities},
                    {str("serverInfo"), QJsonObject{{str("name"), server.name}, {str("version"), server.version}}}};
    if (!server.instructions.isEmpty())
        out.insert(str("instructions"), server.instructions);
    return out;
}

} // namespace qv
