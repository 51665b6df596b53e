// Approval-card detail lines built from a call's arguments.
#include "plugins/ToolArgumentSummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

QJsonObject object(const char* json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    EXPECT_TRUE(doc.isObject()) << json;
    return doc.object();
}

QString summary(const char* plugin, const char* json)
{
    return summarizeToolArguments(QStringLiteral("tool"), QString::fromLatin1(plugin), object(json));
}

const QString dot = QStringLiteral(" \u00B7 ");

TEST(ToolArgumentSummary, ChoosesTheSummaryByPlugin)
{
    const struct {
        const char* plugin;
        const char* arguments;
        const char* expected;
    } cases[] = {
        // Advertising: the key list decides the order; unrelated keys are left out.
        {"googleads", R"({"campaign_id":"123","customer_id":"9","note":"x"})", "tool · customer_id: 9 · campaign_id: 123"},
        {"metaads", R"({"daily_budget":5000,"status":"PAUSED","ad_account_id":"act_1"})",
         "tool · ad_account_id: act_1 · daily_budget: 5000 · status: PAUSED"},
        // An empty status has no advertising entry; the common summary shows it empty.
        {"metaads", R"({"status":""})", "tool · status: "},
        // The advertising summary never shows arrays, objects or nulls; the common one counts arrays.
        {"googleads", R"({"budget":[1,2],"currency":{"a":1},"status":null})", "tool · budget: 2 values"},
        // fal's own summary knows the prompt but not the model.
        {"fal", R"({"model":"fal-ai/flux/dev","prompt":"a cat"})", "tool · prompt: a cat"},
        // With nothing its own summary knows, a call falls to the common summary.
        {"fal", R"({"model":"fal-ai/flux/dev"})", "tool · model: fal-ai/flux/dev"},
        {"x", R"({"title":"Hello","status":"draft"})", "tool · title: Hello · status: draft"},
        {"youtube", R"({"videoId":"abc","privacyStatus":"private"})", "tool · videoId: abc · privacyStatus: private"},
        {"higgsfield", R"({"aspect_ratio":"16:9","duration":5})", "tool · duration: 5 · aspect_ratio: 16:9"},
        {"not-a-plugin", R"({"query":"q"})", "tool · query: q"},
        // vidIQ's own summary counts a non-empty array and leaves out empty ones and objects.
        {"vidiq", R"({"keywords":["a","b","c"],"channelIds":[],"parentId":null,"count":{"n":1}})",
         "tool · keywords: 3 values"},
        // Common: arrays count their values, empty ones too; objects and nulls are left out.
        {"gmail", R"({"keywords":["a","b","c"],"channelIds":[],"parentId":null,"count":{"n":1}})",
         "tool · keywords: 3 values · channelIds: 0 values"},
        {"gmail", R"({"unrelated":"x"})", "tool"},
        {"gmail", R"({})", "tool"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(summary(c.plugin, c.arguments).toStdString(), expected.toStdString()) << c.plugin << " " << c.arguments;
    }
}

TEST(ToolArgumentSummary, AbsentArgumentsLeaveTheDetail)
{
    EXPECT_EQ(summarizeToolArguments(QStringLiteral("send_message"), QStringLiteral("gmail"), std::nullopt),
              QStringLiteral("send_message"));
    EXPECT_EQ(summarizeToolArguments(QString(), QStringLiteral("gmail"), std::nullopt), QString());
}

TEST(ToolArgumentSummary, NumbersAndBooleans)
{
    const struct {
        QJsonValue value;
        const char* text;
    } cases[] = {
        {3, "3"},
        {3.0, "3"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-7, "1e-07"},
        {qint64(9007199254740993), "9007199254740993"},
        {1e20, "1e+20"},
        {true, "1"},
        {false, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argumentNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
        const QJsonObject arguments{{"budget", c.value}};
        EXPECT_EQ(summarizeAdArguments(arguments), QStringLiteral("budget: ") + QString::fromLatin1(c.text));
        EXPECT_EQ(argumentSummaryEntry(QStringLiteral("budget"), arguments), QStringLiteral("budget: ") + QString::fromLatin1(c.text));
    }
    // Parsed JSON keeps large integers exactly.
    EXPECT_EQ(summary("googleads", R"({"customer_id":12345678901234567})"), "tool" + dot + "customer_id: 12345678901234567");
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(argumentNumberText(odd));
        EXPECT_FALSE(summarizeAdArguments(QJsonObject{{"budget", odd}}));
    }
    EXPECT_FALSE(argumentNumberText(QJsonValue(QStringLiteral("3"))));
}

TEST(ToolArgumentSummary, ValuesAreCutAt120GraphemesWithoutAnEllipsis)
{
    const QString prompt(500, QLatin1Char('p'));
    const QString line = summarizeToolArguments(QStringLiteral("run"), QStringLiteral("fal"), QJsonObject{{"prompt", prompt}});
    EXPECT_EQ(line, "run" + dot + "prompt: " + QString(120, QLatin1Char('p')));

    // Emoji of several code units (a family joined by ZWJ, a flag, a skin tone) are never split.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString accented = QStringLiteral("e\u0301");
    for (const QString& unit : {family, flag, accented, QStringLiteral("\U0001F44D\U0001F3FD")}) {
        QString text;
        for (int i = 0; i < 130; ++i)
            text += unit;
        QString expected;
        for (int i = 0; i < 120; ++i)
            expected += unit;
        EXPECT_EQ(firstGraphemes(text, 120), expected);
        EXPECT_EQ(argumentSummaryEntry(QStringLiteral("title"), QJsonObject{{"title", text}}), "title: " + expected);
        EXPECT_EQ(summarizeAdArguments(QJsonObject{{"status", text}}), "status: " + expected);
    }
    // A cut that falls after 119 ASCII letters keeps the whole emoji that follows.
    const QString mixed = QString(119, QLatin1Char('a')) + family + QStringLiteral("tail");
    EXPECT_EQ(firstGraphemes(mixed, 120), QString(119, QLatin1Char('a')) + family);
    EXPECT_EQ(firstGraphemes(QStringLiteral("short"), 120), QStringLiteral("short"));
    EXPECT_EQ(firstGraphemes(QString(), 120), QString());
    // Arrays are counted, and the count is not cut.
    QJsonArray many;
    for (int i = 0; i < 1000; ++i)
        many.append(i);
    EXPECT_EQ(argumentSummaryEntry(QStringLiteral("keywords"), QJsonObject{{"keywords", many}}), QStringLiteral("keywords: 1000 values"));
}

TEST(ToolArgumentSummary, TheFullArgumentsAreIndentedSortedAndUncut)
{
    const QString body(5000, QLatin1Char('b'));
    const QJsonObject arguments{{"to", "a@b.test"}, {"body", body}, {"meta", QJsonObject{{"z", 1}, {"a", QJsonArray{true, QJsonValue::Null}}}}};
    const std::optional<QString> text = fullToolArgumentsText(arguments);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("{\n    \"body\": \"") + body
                         + QStringLiteral("\",\n    \"meta\": {\n        \"a\": [\n            true,\n            null\n"
                                          "        ],\n        \"z\": 1\n    },\n    \"to\": \"a@b.test\"\n}"));
    EXPECT_EQ(fullToolArgumentsText(QJsonObject()), QStringLiteral("{\n}"));
    EXPECT_FALSE(fullToolArgumentsText(std::nullopt));
    // The one-line detail stays short while the full text keeps everything.
    EXPECT_LT(summarizeToolArguments(QStringLiteral("send"), QStringLiteral("gmail"), QJsonObject{{"title", body}}).size(), 140);
}

} // namespace
} // namespace qv
