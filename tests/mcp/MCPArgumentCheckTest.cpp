// The schema check a tools/call's arguments pass before a tool runs: each keyword it knows,
// with the field named the way an invalid-params answer says it.
#include "mcp/MCPArgumentCheck.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

TEST(MCPArgumentCheck, NamesTheFirstFieldThatDoesNotFit)
{
    const QJsonObject schema = object(R"({"type":"object","required":["title"],"properties":{
        "title":{"type":"string"}, "count":{"type":"integer"}, "ratio":{"type":"number"},
        "done":{"type":"boolean"}, "note":{"type":["string","null"]}, "mode":{"enum":["fast","slow"]},
        "tags":{"type":"array","items":{"type":"string"}},
        "owner":{"type":"object","required":["name"],"properties":{"name":{"type":"string"}}}}})");
    const struct {
        const char* arguments;
        std::optional<QString> why;
    } cases[] = {
        {R"({"title":"a"})", std::nullopt},
        {R"({"title":"a","count":3,"ratio":0.5,"done":true,"note":null,"mode":"slow","tags":["x"],"owner":{"name":"b"},"extra":1})",
         std::nullopt},
        {R"({})", QStringLiteral("\"title\" is required")},
        {R"({"title":7})", QStringLiteral("\"title\" must be a string")},
        {R"({"title":"a","count":2.5})", QStringLiteral("\"count\" must be an integer")},
        {R"({"title":"a","ratio":"1"})", QStringLiteral("\"ratio\" must be a number")},
        {R"({"title":"a","done":"yes"})", QStringLiteral("\"done\" must be a boolean")},
        {R"({"title":"a","note":3})", QStringLiteral("\"note\" must be a string or null")},
        {R"({"title":"a","mode":"medium"})", QStringLiteral("\"mode\" must be one of \"fast\", \"slow\"")},
        {R"({"title":"a","tags":["x",2]})", QStringLiteral("\"tags[1]\" must be a string")},
        {R"({"title":"a","owner":{}})", QStringLiteral("\"owner.name\" is required")},
        {R"({"title":"a","owner":"me"})", QStringLiteral("\"owner\" must be an object")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkToolArguments(schema, object(c.arguments)), c.why) << c.arguments;

    // No arguments read as none given; a closed schema names a field it does not know.
    EXPECT_EQ(checkToolArguments(schema, std::nullopt), QStringLiteral("\"title\" is required"));
    EXPECT_EQ(checkToolArguments(object(R"({"type":"object"})"), std::nullopt), std::nullopt);
    EXPECT_EQ(checkToolArguments(object(R"({"type":"object","additionalProperties":false,"properties":{"a":{}}})"),
                                 object(R"({"a":1,"b":2})")),
              QStringLiteral("\"b\" is not a field of this tool"));
}
