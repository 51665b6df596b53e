#include "MCPToolDescriptor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

// The object schema under `key`, or why it is not one.
Expected<QJsonObject, QString> objectSchema(const QJsonObject& descriptor, const char* key)
{
    const QJsonValue value = descriptor.value(QLatin1String(key));
    if (!value.isObject())
        return unexpected(QStringLiteral("\"%1\" must be a JSON object").arg(QLatin1String(key)));
    if (value.toObject().value(str("type")) != QJsonValue(str("object")))
        return unexpected(QStringLiteral("\"%1\" must have \"type\": \"object\"").arg(QLatin1String(key)));
    return value.toObject();
}

} // namespace

bool isValidMCPToolName(QStringView name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

Expected<MCPTool, MCPToolDescriptorError> parseMCPToolDescriptor(QByteArrayView json, const QString& file)
{
    const auto refuse = [&file](QString message) {
        return unexpected(MCPToolDescriptorError{file, std::move(message)});
    };

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not valid JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        return refuse(str("must hold one JSON object"));
    const QJsonObject object = document.object();

    static const QSet<QString> known{str("name"), str("title"), str("description"), str("inputSchema"),
                                     str("outputSchema"), str("annotations")};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            return refuse(QStringLiteral("unknown key \"%1\"").arg(it.key()));
    }
    for (const char* required : {"name", "description", "inputSchema"}) {
        if (!object.contains(str(required)))
            return refuse(QStringLiteral("missing key \"%1\"").arg(QLatin1String(required)));
    }

    MCPTool tool;
    const QJsonValue name = object.value(str("name"));
    if (!name.isString() || !isValidMCPToolName(name.toString()))
        return refuse(str("\"name\" must be 1 to 128 characters of A-Z, a-z, 0-9, \"_\", \"-\" and \".\""));
    tool.name = name.toString();

    const QJsonValue description = object.value(str("description"));
    if (!description.isString())
        return refuse(str("\"description\" must be a string"));
    tool.description = description.toString();

    const auto inputSchema = objectSchema(object, "inputSchema");
    if (!inputSchema)
        return refuse(inputSchema.error());
    tool.inputSchema = *inputSchema;

    if (object.contains(str("title"))) {
        if (!object.value(str("title")).isString())
            return refuse(str("\"title\" must be a string"));
        tool.title = object.value(str("title")).toString();
    }
    if (object.contains(str("outputSchema"))) {
        const auto outputSchema = objectSchema(object, "outputSchema");
        if (!outputSchema)
            return refuse(outputSchema.error());
        tool.outputSchema = *outputSchema;
    }
    if (object.contains(str("annotations"))) {
        if (!object.value(str("annotations")).isObject())
            return refuse(str("\"annotations\" must be a JSON object"));
        tool.annotations = object.value(str("annotations")).toObject();
    }
    return tool;
}

Expected<QList<MCPTool>, MCPToolDescriptorError> loadMCPToolDescriptors(const QStringList& files)
{
    QList<MCPTool> tools;
    QHash<QString, QString> fileOfName;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return unexpected(MCPToolDescriptorError{path, QStringLiteral("cannot be read (%1)").arg(file.errorString())});
        auto tool = parseMCPToolDescriptor(file.readAll(), path);
        if (!tool)
            return unexpected(tool.error());
        if (const auto other = fileOfName.constFind(tool->name); other != fileOfName.constEnd()) {
            return unexpected(MCPToolDescriptorError{
                path, QStringLiteral("the tool name \"%1\" is already used by %2").arg(tool->name, *other)});
        }
        fileOfName.insert(tool->name, path);
        tools.append(std::move(tool.value()));
    }
    return tools;
}

Expected<QList<MCPTool>, MCPToolDescriptorError> loadMCPToolDescriptorFolder(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return unexpected(MCPToolDescriptorError{folder, str("no such folder")});
    QStringList files;
    for (const QString& name : dir.entryList({str("*.json")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    if (files.isEmpty())
        return unexpected(MCPToolDescriptorError{folder, str("holds no tool descriptor")});
    return loadMCPToolDescriptors(files);
}

} // namespace qv
