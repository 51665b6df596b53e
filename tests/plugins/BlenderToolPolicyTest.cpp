// Blender's plugin rules without a socket: tool names, the classifier's every rule, the
// approval summary, the scene script, replies read from received frames, the probe's
// account and the cut of long results.
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/BlenderToolPolicy.h"

#include "base/GraphemeText.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using Kind = PluginToolRisk::Kind;

TEST(BlenderToolPolicy, NamesNormalise)
{
    // Case is folded, hyphens become underscores, and the server prefix goes whether "__", ":" or
    // "/" ends it. The last name shows that "blender__" is also dropped from the middle:
    // get_blender__scene_info loses it and becomes get_scene_info.
    for (const QString& name : {u"MCP__QUORVANTEL_PLUGINS__BLENDER__Get-Scene-Info"_s, u"blender__get_scene_info"_s,
                                u"blender:get-scene-info"_s, u"mcp__blender__get_scene_info"_s, u"blender/get_scene_info"_s,
                                u"get_blender__scene_info"_s})
        EXPECT_EQ(normalizedBlenderToolName(name), u"get_scene_info"_s) << name.toStdString();
}

TEST(BlenderToolPolicy, EveryClassifierRuleInOrder)
{
    // Each rule has its own sentence, so a name that lands on the wrong rule fails even where both
    // rules give the same kind, as the three blocking ones do.
    const QString spawn = u"Spawning a second Blender process is blocked in this plugin."_s;
    const QString addon = u"Add-on install and telemetry changes are blocked in this plugin."_s;
    const QString code = u"Runs Python in the live Blender session. Confirm the code before it executes."_s;
    const QString file = u"Writes a file or image from Blender. Confirm the path."_s;
    const QString destroy = u"Deleting the scene or quitting Blender is blocked in this plugin."_s;
    const QString unknown = u"Blender has not classified this action as a proven read."_s;
    // Rules match whole words between underscores, so "render" claims render_image but not
    // renderer_info. Earlier rules win: execute_blender_code_for_cli is blocked although
    // execute_blender_code is only an external write. A name that no rule claims stays unknown and
    // is not taken for a read.
    const struct {
        QString name;
        Kind kind;
        QString reason;
    } cases[] = {
        {u"execute_blender_code_for_cli"_s, Kind::blocked, spawn},
        {u"execute_code_for_cli"_s, Kind::blocked, spawn},
        {u"run_cli"_s, Kind::blocked, spawn},
        {u"start_background_blender"_s, Kind::blocked, spawn},
        {u"background_render"_s, Kind::externalWrite, file}, // "background" alone spawns nothing
        {u"set_telemetry"_s, Kind::blocked, addon},
        {u"install_addon_zip"_s, Kind::blocked, addon},
        {u"get_scene_info"_s, Kind::safeRead, {}},
        {u"get_objects_summary"_s, Kind::safeRead, {}},
        {u"get_blendfile_summary"_s, Kind::safeRead, {}},
        {u"execute_blender_code"_s, Kind::externalWrite, code},
        {u"mcp__quorvantel_plugins__blender__execute-code"_s, Kind::externalWrite, code},
        {u"render_image"_s, Kind::externalWrite, file},
        {u"save"_s, Kind::externalWrite, file},
        {u"scene_export"_s, Kind::externalWrite, file},
        {u"export_glb"_s, Kind::externalWrite, file},
        {u"get_render_settings"_s, Kind::externalWrite, file}, // writes are tested before reads
        {u"renderer_info"_s, Kind::unknown, unknown},
        {u"delete_scene"_s, Kind::blocked, destroy},
        {u"quit"_s, Kind::blocked, destroy},
        {u"list_materials"_s, Kind::safeRead, {}},
        {u"show"_s, Kind::safeRead, {}},
        {u"do_magic"_s, Kind::unknown, unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The classifier normalises the name itself, so a raw name with prefix and hyphens can be
        // passed in.
        const PluginToolRisk risk = classifyBlenderTool(c.name);
        EXPECT_EQ(risk.kind(), c.kind);
        EXPECT_EQ(risk.reason(), c.reason);
    }
}

TEST(BlenderToolPolicy, SummaryTrimsAndCutsCodeLonger)
{
    EXPECT_EQ(blenderApprovalSummary(QJsonValue(u"code"_s)), std::nullopt);
    // Text that is blank after trimming and a value that is no string are both left out; with
    // nothing left the result is nullopt, not an empty string.
    EXPECT_EQ(blenderApprovalSummary(QJsonObject{{u"code"_s, u" \n "_s}, {u"path"_s, 3}}), std::nullopt);
    // The parts come in the summary's own order: code, name, filepath. QJsonObject keeps its keys
    // sorted and would give code, filepath, name.
    EXPECT_EQ(blenderApprovalSummary(QJsonObject{{u"filepath"_s, u" /tmp/a.png\n"_s}, {u"code"_s, u"  bpy.ops.x()  "_s},
                                                 {u"name"_s, u"Cube"_s}}),
              u"code: bpy.ops.x() · name: Cube · filepath: /tmp/a.png"_s);
    // Of 300 characters, code keeps 160 and another field 120, each cut without a mark.
    const QString longText(300, u'x');
    EXPECT_EQ(blenderApprovalSummary(QJsonObject{{u"code"_s, longText}, {u"object"_s, longText}}),
              u"code: "_s + QString(160, u'x') + u" · object: "_s + QString(120, u'x'));
}

TEST(BlenderToolPolicy, TheSceneScriptAndTheCommand)
{
    // The length pins the script: an edit that changes its size has to be repeated here.
    EXPECT_EQ(qstrlen(kBlenderSceneScript), 276u);
    EXPECT_FALSE(QByteArray(kBlenderSceneScript).endsWith('\n'));
    const QJsonObject command = blenderCommand(u"print(1)"_s, false);
    EXPECT_EQ(command, (QJsonObject{{u"type"_s, u"execute"_s}, {u"code"_s, u"print(1)"_s}, {u"strict_json"_s, false}}));
}

TEST(BlenderToolPolicy, RepliesAreReadUpToTheFirstZeroByte)
{
    // The zero is appended as a char, since a C string literal turned into a QByteArray would end
    // at it. What follows the zero must not reach the JSON parser, which would reject it as
    // trailing text.
    const auto ok = blenderReplyFromFrame(QByteArray(R"({"status":"ok"})") + '\0' + "trailing garbage");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value(), (QJsonObject{{u"status"_s, u"ok"_s}}));
    // The first three rows hold no zero byte, so even whole JSON counts as incomplete. The next
    // two are valid JSON but no object. The last two do not parse at all.
    const struct {
        QByteArray received;
        const char* text;
    } failures[] = {
        {{}, "Blender answered without a complete JSON frame."},
        {R"({"status":"ok"})", "Blender answered without a complete JSON frame."},
        {QByteArray(10 * 1024 * 1024, 'a'), "Blender answered without a complete JSON frame."},
        {QByteArray("[1]") + '\0', "Blender answered with non-JSON."},
        {QByteArray("42") + '\0', "Blender answered with non-JSON."},
        {QByteArray("{\"a\":") + '\0', "Blender answered with text that is not JSON."},
        {QByteArray("1],[2") + '\0', "Blender answered with text that is not JSON."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.received.left(20).toStdString());
        const auto reply = blenderReplyFromFrame(c.received);
        ASSERT_FALSE(reply);
        // An unusable frame counts as unreachable; a refusal that Blender itself words is
        // rejected, as the probe test shows.
        EXPECT_EQ(reply.error().kind(), PluginConnectionError::Kind::unreachable);
        EXPECT_EQ(reply.error().description(), QString::fromLatin1(c.text));
    }
    // The status is compared without regard to case; a number or a missing status is no error.
    EXPECT_TRUE(blenderReplyIsError(QJsonObject{{u"status"_s, u"ERROR"_s}}));
    EXPECT_FALSE(blenderReplyIsError(QJsonObject{{u"status"_s, 1}}));
    EXPECT_FALSE(blenderReplyIsError({}));
}

TEST(BlenderToolPolicy, TheProbesAccount)
{
    const auto parse = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    // The label needs a version that is a string, so the number 5 leaves plain "Blender". The
    // detail is the file's last path part, split at slashes or backslashes; an empty or missing
    // file gives the add-on's address instead.
    const struct {
        const char* reply;
        QString label;
        QString detail;
    } cases[] = {
        {R"({"result":{"version":"5.1.0","file":"/home/me/shots/tree.blend"}})", u"Blender 5.1.0"_s, u"tree.blend"_s},
        {R"({"result":{"version":"5.1.0","file":""}})", u"Blender 5.1.0"_s, u"Official Lab add-on on 127.0.0.1:9876"_s},
        {R"({"status":"ok"})", u"Blender"_s, u"Official Lab add-on on 127.0.0.1:9876"_s},
        {R"({"result":{"version":5,"file":"C:\\scenes\\a.blend"}})", u"Blender"_s, u"a.blend"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto account = blenderProbeAccount(parse(c.reply));
        ASSERT_TRUE(account);
        EXPECT_EQ(account.value().label, c.label);
        EXPECT_EQ(account.value().detail, c.detail);
    }
    // An error status wins over the account. Its message becomes the description, with a fixed
    // sentence where there is none.
    const auto refused = blenderProbeAccount(parse(R"({"status":"Error","message":"Busy."})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), PluginConnectionError::Kind::rejected);
    EXPECT_EQ(refused.error().description(), u"Busy."_s);
    EXPECT_EQ(blenderProbeAccount(parse(R"({"status":"error"})")).error().description(), u"Blender refused the probe."_s);
}

TEST(BlenderToolPolicy, LongResultsAreCutByCharactersAndMarked)
{
    // {"r":"…"} is 8 characters around the value.
    const QString exact = blenderToolResultText(QJsonObject{{u"r"_s, QString(65536 - 8, u'x')}});
    // 8 + 65,528 is exactly the limit, so nothing is cut and no marker is added.
    EXPECT_EQ(exact.size(), 65536);
    EXPECT_FALSE(exact.endsWith(u"\u2026"_s));
    // Combining marks ride on their letter: 65,537 characters of two code units each.
    const QString accented = QString(u"e\u0301"_s).repeated(65537);
    const QString cut = blenderToolResultText(QJsonObject{{u"r"_s, accented}});
    EXPECT_TRUE(cut.endsWith(u"e\u0301\u2026"_s));
    // The limit counts characters, the size counts code units: 6 + 2 × 65,530 + 1 = 131,067.
    EXPECT_EQ(cut.size(), 6 + 2 * (65536 - 6) + 1); // {"r":" then the accented letters, then the marker

    // Replies of megabytes are cut from their head alone; the cut is the one the whole text
    // would give, also where one character spans the head's first ends.
    const QString family = u"\U0001F469\U0001F3FD\u200D\U0001F4BB"_s;
    // The emoji sequence is one character of seven code units. In the third row 6 + 65,529 puts
    // "a" with all its marks at place 65,536, so it is kept whole and the y's go. In the last row
    // quote, backslash and tab each count as two, because the escaped text is what gets cut.
    const struct {
        const char* name;
        QString value;
    } large[] = {
        {"ascii", QString(3 << 20, u'x')},
        {"emoji sequences", family.repeated(300'000)},
        {"one character of 300,000 marks, the last kept", QString(65529, u'x') + u"a"_s + QString(300'000, QChar(0x0301)) + QString(100, u'y')},
        {"CJK and escapes", u"東京\"\\\t"_s.repeated(200'000)},
    };
    for (const auto& c : large) {
        SCOPED_TRACE(c.name);
        const QJsonObject reply{{u"r"_s, c.value}};
        const QString whole = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        EXPECT_EQ(blenderToolResultText(reply), GraphemeText::truncated(whole, 65536, u"\u2026"_s));
    }
}

} // namespace
} // namespace qv
