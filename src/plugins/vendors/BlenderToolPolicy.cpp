/*
 * Holds the Blender rules that need no socket: how a tool name is rated, what an approval shows,
 * how a command is built and how a reply is read. Names are normalized before they are matched
 * against the word lists, and the first match decides. A received frame goes through
 * blenderReplyFromFrame, and the resulting object is then tested with blenderReplyIsError before
 * it becomes an account label or tool text. Apart from constants, nothing is kept between calls.
 */
#include "plugins/vendors/BlenderToolPolicy.h"

#include "base/GraphemeText.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/ToolPolicyFrame.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace qv {

using namespace Qt::StringLiterals;

// blenderProbeAccount reads "version" and "file" from this dict, so those keys must change
// together. The fallbacks to "" keep None out of the result. With 200 objects, object_count is 200
// while "objects" holds the first 80 names.
const char* const kBlenderSceneScript = "import bpy\n"
                                        "scene = bpy.context.scene\n"
                                        "result = {\n"
                                        "    \"version\": bpy.app.version_string,\n"
                                        "    \"file\": bpy.data.filepath or \"\",\n"
                                        "    \"scene\": scene.name if scene else \"\",\n"
                                        "    \"object_count\": len(bpy.data.objects),\n"
                                        "    \"objects\": [obj.name for obj in list(bpy.data.objects)[:80]],\n"
                                        "}";

QString normalizedBlenderToolName(const QString& name)
{
    QString out = name.toLower();
    // The longest prefix goes first: removing "blender__" earlier would leave
    // "mcp__quorvantel_plugins__" behind. In the same way "mcp__blender__" comes before
    // "blender__" below. "MCP__Blender__Get-Scene-Info" ends as "get_scene_info".
    out.remove(u"mcp__quorvantel_plugins__blender__"_s);
    for (const QString& prefix : {u"mcp__blender__"_s, u"blender__"_s, u"blender/"_s, u"blender:"_s})
        out.remove(prefix);
    out.replace(u'-', u'_');
    return out;
}

namespace {

const QString kSecondProcess = u"Spawning a second Blender process is blocked in this plugin."_s;

constexpr std::array kSpawn{"execute_blender_code_for_cli"_L1, "execute_code_for_cli"_L1, "run_cli"_L1};
constexpr std::array kAddonChanges{"telemetry"_L1, "install_addon"_L1};
constexpr std::array kReads{"get_scene_info"_L1, "get_objects_summary"_L1, "get_blendfile_summary"_L1};
constexpr std::array kRunCode{"execute_blender_code"_L1, "execute_code"_L1};
constexpr std::array kWriteWords{"render"_L1, "save"_L1, "write"_L1, "export"_L1, "screenshot"_L1};
constexpr std::array kDestroyWords{"delete"_L1, "remove"_L1, "purge"_L1, "quit"_L1, "crash"_L1};
constexpr std::array kReadWords{"list"_L1, "get"_L1, "search"_L1, "find"_L1, "read"_L1, "describe"_L1, "fetch"_L1, "show"_L1};

} // namespace

// The order of the tests decides. Blocked names come first, then exact names, then the looser verb
// lists, with the read verbs last so that a name matching both a write and a read verb is not
// rated a read.
PluginToolRisk classifyBlenderTool(const QString& toolName)
{
    using namespace toolpolicy;
    const QString name = normalizedBlenderToolName(toolName);
    if (equalsAny(name, kSpawn) || (name.contains(u"background"_s) && name.contains(u"blender"_s)))
        return PluginToolRisk::blocked(kSecondProcess);
    // Matched anywhere in the name, so get_telemetry_consent is blocked although it starts like a
    // read.
    if (containsAny(name, kAddonChanges))
        return PluginToolRisk::blocked(u"Add-on install and telemetry changes are blocked in this plugin."_s);
    if (equalsAny(name, kReads))
        return PluginToolRisk::safeRead();
    if (equalsAny(name, kRunCode))
        return PluginToolRisk::externalWrite(u"Runs Python in the live Blender session. Confirm the code before it executes."_s);
    if (extendedVerbMatch(name, kWriteWords))
        return PluginToolRisk::externalWrite(u"Writes a file or image from Blender. Confirm the path."_s);
    if (extendedVerbMatch(name, kDestroyWords))
        return PluginToolRisk::blocked(u"Deleting the scene or quitting Blender is blocked in this plugin."_s);
    if (extendedVerbMatch(name, kReadWords))
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"Blender has not classified this action as a proven read."_s);
}

std::optional<QString> blenderApprovalSummary(const QJsonValue& arguments)
{
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    QStringList parts;
    // This list, not the order of the arguments, fixes the order of the parts. Values that are
    // missing, blank or not strings are skipped: code " print(1) " with an empty name gives "code:
    // print(1)".
    for (const QString& key : {u"code"_s, u"object"_s, u"object_name"_s, u"name"_s, u"path"_s, u"filepath"_s}) {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            continue;
        const QString trimmed = value.toString().trimmed();
        if (!trimmed.isEmpty())
            parts << key + u": "_s + GraphemeText::prefix(trimmed, key == u"code"_s ? 160 : 120);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" · "_s);
}

QJsonObject blenderCommand(const QString& code, bool strictJSON)
{
    return QJsonObject{{u"type"_s, u"execute"_s}, {u"code"_s, code}, {u"strict_json"_s, strictJSON}};
}

Expected<QJsonObject, PluginConnectionError> blenderReplyFromFrame(const QByteArray& received)
{
    const qsizetype end = received.indexOf('\0');
    if (end < 0)
        return unexpected(PluginConnectionError::unreachable(u"Blender answered without a complete JSON frame."_s));
    // Wrapped in an array, so a bare scalar reply parses and is then refused as no object.
    QJsonParseError error{};
    // Two values such as "{},{}" parse inside the brackets but give an array of two, and an empty
    // frame gives an array of none; both are refused by the size check.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + received.left(end) + "]", &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return unexpected(PluginConnectionError::unreachable(u"Blender answered with text that is not JSON."_s));
    const QJsonValue reply = wrapped.array().first();
    if (!reply.isObject())
        return unexpected(PluginConnectionError::unreachable(u"Blender answered with non-JSON."_s));
    return reply.toObject();
}

bool blenderReplyIsError(const QJsonObject& reply)
{
    // A reply with no status, or with one that is not a string, counts as a success.
    const QJsonValue status = reply.value(u"status"_s);
    return status.isString() && status.toString().compare(u"error"_s, Qt::CaseInsensitive) == 0;
}

Expected<PluginAccount, PluginConnectionError> blenderProbeAccount(const QJsonObject& reply)
{
    if (blenderReplyIsError(reply)) {
        const QJsonValue message = reply.value(u"message"_s);
        return unexpected(PluginConnectionError::rejected(message.isString() ? message.toString() : u"Blender refused the probe."_s));
    }
    // A missing or non-object result becomes an empty object, so the probe still succeeds, with
    // the plain label "Blender".
    const QJsonObject result = reply.value(u"result"_s).toObject();
    const QJsonValue version = result.value(u"version"_s);
    const QJsonValue file = result.value(u"file"_s);
    PluginAccount account;
    account.label = version.isString() ? u"Blender "_s + version.toString() : u"Blender"_s;
    // The add-on reports the path as Blender holds it, which may use either separator.
    const QString path = file.isString() ? file.toString() : QString();
    // Splitting on both separators gives "a.blend" for "/home/me/a.blend" as well as for
    // "C:\work\a.blend".
    account.detail = path.isEmpty() ? u"Official Lab add-on on 127.0.0.1:9876"_s
                                    : path.section(QRegularExpression(u"[/\\\\]"_s), -1);
    return account;
}

// The whole reply object is returned as text, not just its "result" value.
QString blenderToolResultText(const QJsonObject& reply)
{
    constexpr qsizetype limit = 65536;
    static const QString ellipsis = u"\u2026"_s;
    const QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    // A reply of megabytes keeps only its head: decode a growing head until the cut falls
    // well inside it (so the characters after the cut are known), never the whole reply.
    for (qsizetype head = 4 * limit;; head *= 2) {
        // The first head is 262,144 bytes. Once the head would reach the end of the reply, all of
        // it is decoded, which also ends the doubling.
        if (head >= bytes.size())
            return GraphemeText::truncated(QString::fromUtf8(bytes), limit, ellipsis);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the head moves past them and
        // never cuts one in half.
        while (head < bytes.size() && (uchar(bytes.at(head)) & 0xC0) == 0x80)
            ++head;
        const QString decoded = QString::fromUtf8(bytes.first(head));
        const qsizetype kept = GraphemeText::prefixLength(decoded, limit);
        // At least 33 UTF-16 units must follow the cut. With fewer, a combining mark beyond the
        // head could still belong to the last kept character, so a longer head is tried.
        if (kept + 32 < decoded.size())
            return decoded.first(kept) + ellipsis;
    }
}

} // namespace qv
