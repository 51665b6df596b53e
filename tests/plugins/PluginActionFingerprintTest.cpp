// Fingerprints of concrete tool calls: the canonical text they digest and what must and
// must not make two calls look alike.
#include "plugins/PluginActionFingerprint.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

std::optional<QString> digest(PluginID id, const char* tool, const std::optional<QJsonObject>& arguments)
{
    return PluginActionFingerprint::digest(id, QString::fromLatin1(tool), arguments);
}

TEST(PluginActionFingerprint, DigestsTheCanonicalActionText)
{
    const QByteArray text = R"({"arguments":{},"pluginID":"gmail","toolName":"send_message"})";
    ASSERT_EQ(text.size(), 61);
    const PluginActionFingerprint::Action action{PluginID::gmail, QStringLiteral("send_message"), {}};
    EXPECT_EQ(action.encoded(), text);
    // Computed apart from the code under test.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(digest(PluginID::gmail, "send_message", std::nullopt), expected);
    EXPECT_EQ(expected.size(), 64);
    EXPECT_EQ(expected, expected.toLower());
}

TEST(PluginActionFingerprint, AbsentAndEmptyArgumentsAgree)
{
    EXPECT_EQ(digest(PluginID::slack, "post", std::nullopt), digest(PluginID::slack, "post", QJsonObject()));
}

TEST(PluginActionFingerprint, KeyOrderDoesNotMatterAtAnyDepth)
{
    const QJsonObject a = object(R"({"to":"a@b.c","meta":{"z":1,"a":[{"y":2,"b":3}]},"subject":"hi"})");
    const QJsonObject b = object(R"({"subject":"hi","meta":{"a":[{"b":3,"y":2}],"z":1},"to":"a@b.c"})");
    EXPECT_EQ(digest(PluginID::gmail, "send", a), digest(PluginID::gmail, "send", b));
    const PluginActionFingerprint::Action action{PluginID::gmail, QStringLiteral("send"), b};
    EXPECT_EQ(action.encoded(),
              QByteArray(R"({"arguments":{"meta":{"a":[{"b":3,"y":2}],"z":1},"subject":"hi","to":"a@b.c"},)"
                         R"("pluginID":"gmail","toolName":"send"})"));
}

TEST(PluginActionFingerprint, SlashesAreWrittenAsTheyAre)
{
    const QJsonObject arguments = object(R"({"path":"a/b","url":"https://x.test/p?q=1"})");
    const PluginActionFingerprint::Action action{PluginID::github, QStringLiteral("repo/get"), arguments};
    const std::optional<QByteArray> text = action.encoded();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(R"("path":"a/b")"));
    EXPECT_TRUE(text->contains(R"("toolName":"repo/get")"));
    EXPECT_FALSE(text->contains("\\/"));
    EXPECT_EQ(digest(PluginID::github, "repo/get", arguments),
              QString::fromLatin1(QCryptographicHash::hash(*text, QCryptographicHash::Sha256).toHex()));
}

TEST(PluginActionFingerprint, NumbersThatAreNotFiniteGiveNone)
{
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(digest(PluginID::fal, "run", QJsonObject{{"x", value}}));
        EXPECT_FALSE(digest(PluginID::fal, "run", QJsonObject{{"list", QJsonArray{1, "a", QJsonArray{value}}}}));
        EXPECT_FALSE(digest(PluginID::fal, "run", QJsonObject{{"o", QJsonObject{{"deep", QJsonArray{QJsonObject{{"n", value}}}}}}}));
    }
    // A null stays a null and still has a fingerprint, distinct from a NaN's missing one.
    EXPECT_TRUE(digest(PluginID::fal, "run", QJsonObject{{"x", QJsonValue::Null}}));
    EXPECT_TRUE(digest(PluginID::fal, "run", QJsonObject{{"x", 1.5}, {"y", -0.0}, {"z", 1e300}}));
}

TEST(PluginActionFingerprint, PluginToolAndArgumentsAllCount)
{
    const QJsonObject arguments = object(R"({"q":"invoices"})");
    const auto base = digest(PluginID::stripe, "search", arguments);
    EXPECT_NE(base, digest(PluginID::quickbooks, "search", arguments));
    EXPECT_NE(base, digest(PluginID::stripe, "search_all", arguments));
    EXPECT_NE(base, digest(PluginID::stripe, "search", object(R"({"q":"invoice"})")));
    EXPECT_NE(base, digest(PluginID::stripe, "search", object(R"({"q":["invoices"]})")));
    EXPECT_NE(digest(PluginID::stripe, "t", object(R"({"n":1})")), digest(PluginID::stripe, "t", object(R"({"n":"1"})")));
    EXPECT_NE(digest(PluginID::stripe, "t", object(R"({"n":1})")), digest(PluginID::stripe, "t", object(R"({"n":true})")));
    EXPECT_EQ(base, digest(PluginID::stripe, "search", arguments)) << "the same call again";
}

} // namespace
} // namespace qv
