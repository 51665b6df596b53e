/*
 * Sorts Unity and Unreal tool names into risk classes and picks the arguments that summarize a
 * call. Each classifier first brings the name into one spelling, then tries its word tables in a
 * fixed order, and the first match decides. The order is therefore part of the policy: moving a
 * table can turn a blocked tool into one that only needs confirming. A name that matches no table
 * comes back as unknown, not as a read. The functions share no changing state, and the summaries
 * have no effect on the risk.
 */
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <array>

// Unity and Unreal: the live editors on this computer. Anything that deletes projects, maps
// or registries, mints tokens or ships a build is blocked first; changes to the open scene or
// level wait for the builder; reads run.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

QString normalizedUnityToolName(const QString& toolName)
{
    // Hyphens become underscores because the tables below are written with underscores;
    // "delete-project" has to meet "delete_project".
    return normalizedPluginToolName(u"unity"_s, toolName).replace(u'-', u'_');
}

QString normalizedUnrealToolName(const QString& toolName)
{
    // Lowering comes first because the prefixes and the tables are in lower case.
    // "MCP__Unreal__Spawn-Actor" loses "mcp__unreal__" and ends as "spawn_actor".
    QString name = toolName.toLower();
    // The longer prefixes must come before "unreal__". Were that one removed first,
    // "mcp__unreal__x" would be left as "mcp__x".
    for (const QString& pattern : {u"mcp__quorvantel_plugins__unreal__"_s, u"mcp__unreal__"_s, u"unreal__"_s, u"unreal-mcp__"_s,
                                   u"unreal/"_s, u"unreal:"_s})
        name.remove(pattern);
    // Hyphens are replaced only after the prefixes are gone, since "unreal-mcp__" is itself
    // spelled with one.
    return name.replace(u'-', u'_');
}

PluginToolRisk classifyUnityTool(const QString& toolName)
{
    static constexpr std::array kBlocked = {"delete_project"_L1, "package_registry"_L1, "upm_registry"_L1,
                                            "create_token"_L1,   "api_key"_L1,          "billing"_L1};
    // Deletes and writes give the same risk kind; the separate table only lets the reason speak of
    // deleting.
    static constexpr std::array kDeletes = {"delete"_L1, "destroy"_L1, "remove"_L1, "purge"_L1};
    static constexpr std::array kWrites = {"create"_L1, "update"_L1,  "set"_L1,    "edit"_L1,      "write"_L1,
                                           "save"_L1,   "apply"_L1,   "add"_L1,    "attach"_L1,    "move"_L1,
                                           "scale"_L1,  "rotate"_L1,  "duplicate"_L1, "execute"_L1, "run"_L1,
                                           "build"_L1,  "compile"_L1, "play"_L1,   "stop"_L1};
    static constexpr std::array kReads = {"list"_L1, "get"_L1,   "search"_L1, "find"_L1,    "read"_L1,
                                          "describe"_L1, "fetch"_L1, "show"_L1, "inspect"_L1, "console"_L1};
    const QString name = normalizedUnityToolName(toolName);
    const QStringView n(name);
    // This has to run before the verb tests: "delete_project" also carries the verb "delete" and
    // would otherwise be open to confirmation.
    if (containsAny(n, kBlocked))
        return PluginToolRisk::blocked(u"Deleting projects, changing package registries, and minting tokens are blocked."_s);
    if (extendedVerbMatch(n, kDeletes))
        return PluginToolRisk::externalWrite(u"Deletes a GameObject or asset. Confirm the name first."_s);
    if (extendedVerbMatch(n, kWrites))
        return PluginToolRisk::externalWrite(u"Changes the live Unity scene, a script, or an asset. Confirm the object first."_s);
    // Reads are tried last, so a name that matches both a write verb and a read verb is treated as
    // a write.
    if (extendedVerbMatch(n, kReads))
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"Unity has not classified this action as a proven read."_s);
}

PluginToolRisk classifyUnrealTool(const QString& toolName)
{
    static constexpr std::array kBlocked = {"cook"_L1,        "package"_L1,        "packaging"_L1,
                                            "quit_editor"_L1, "exit_editor"_L1,    "delete_map"_L1,
                                            "delete_project"_L1, "destroy_project"_L1, "saveall"_L1};
    // These and the toolset calls are compared as whole names, unlike the fragments and verbs in
    // the other tables.
    static constexpr std::array kToolsetReads = {"list_toolsets"_L1, "describe_toolset"_L1};
    static constexpr std::array kToolsetCalls = {"call_tool"_L1, "call_unreal_tool"_L1};
    // Unlike Unity's deletes, which wait for confirmation, a match here is blocked outright.
    static constexpr std::array kDestroys = {"delete"_L1, "destroy"_L1, "remove"_L1, "purge"_L1, "quit"_L1, "exit"_L1};
    // "call" is here for calling tools other than the two exact names above, so they too count as
    // writes.
    static constexpr std::array kWrites = {"spawn"_L1,  "create"_L1, "set"_L1,       "apply"_L1,   "save"_L1,
                                           "build"_L1,  "move"_L1,   "scale"_L1,     "rotate"_L1,  "duplicate"_L1,
                                           "possess"_L1, "execute"_L1, "run"_L1,     "call"_L1};
    static constexpr std::array kReads = {"list"_L1,  "get"_L1,   "search"_L1, "find"_L1,   "read"_L1,
                                          "describe"_L1, "fetch"_L1, "show"_L1, "inspect"_L1};
    const QString name = normalizedUnrealToolName(toolName);
    const QStringView n(name);
    if (containsAny(n, kBlocked))
        return PluginToolRisk::blocked(u"Cooking, packaging, quitting the editor, and deleting maps or projects are blocked."_s);
    if (equalsAny(n, kToolsetReads))
        return PluginToolRisk::safeRead();
    // The inner tool a toolset call names is in its arguments, which the policy never sees.
    if (equalsAny(n, kToolsetCalls))
        return PluginToolRisk::externalWrite(u"Runs an Unreal toolset action in the live editor. Confirm the tool and actors first."_s);
    if (extendedVerbMatch(n, kDestroys))
        return PluginToolRisk::blocked(u"Deleting assets or quitting Unreal is blocked in this plugin."_s);
    if (extendedVerbMatch(n, kWrites))
        return PluginToolRisk::externalWrite(u"Changes the live Unreal level or an asset. Confirm the actor or asset first."_s);
    if (extendedVerbMatch(n, kReads))
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"Unreal has not classified this action as a proven read."_s);
}

std::optional<QString> unityArgumentSummary(const QJsonValue& arguments)
{
    // Both "gameObject" and "game_object" are listed, so the target is found in either spelling.
    static constexpr std::array kKeys = {"name"_L1,   "object"_L1, "gameObject"_L1, "game_object"_L1, "path"_L1,
                                         "scene"_L1,  "script"_L1, "component"_L1,  "message"_L1};
    return argumentSummary(arguments, kKeys, SummaryStyle::trimmedStrings);
}

std::optional<QString> unrealArgumentSummary(const QJsonValue& arguments)
{
    // The tool keys lead the table, in three spellings, because a toolset call has a generic name
    // and tells what it will run only in its arguments.
    static constexpr std::array kKeys = {"tool"_L1,  "toolName"_L1, "tool_name"_L1, "toolset"_L1, "name"_L1,
                                         "actor"_L1, "label"_L1,    "class"_L1,     "path"_L1,    "asset"_L1};
    return argumentSummary(arguments, kKeys, SummaryStyle::trimmedStrings);
}

} // namespace qv
