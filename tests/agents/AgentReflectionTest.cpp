#include "agents/profiles/AgentReflection.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

ChatItem item(ChatItem::Kind kind, const QString& text)
{
    ChatItem i;
    i.id = QUuid::createUuid().toString();
    i.kind = kind;
    i.text = text;
    return i;
}

ChatItem builder(const QString& text) { return item(ChatItem::Kind::user, text); }
ChatItem answer(const QString& text) { return item(ChatItem::Kind::assistant, text); }

const QString kInstructionEnd = QStringLiteral("reply \"Nothing to save.\" and stop.\n\n");

TEST(AgentReflection, CorrectionPhrases)
{
    struct Case {
        const char* text;
        bool correction;
    } const cases[] = {
        {"No, actually use tabs", true},
        {"I SAID the other branch", true},
        {"please REMEMBER THIS for later", true},
        {"Not that file", true},
        {"stop doing that", true},
        {"don't do it again", true},
        {"dont do it again", true},
        {"wrong \xE2\x80\x94 try again", true},
        {"wrong - try again", true},
        {"oh hi said the cat", true}, // plain substring, no word boundaries
        {"don\xE2\x80\x99t do it again", false}, // a typographic apostrophe
        {"wrong—no space", false},
        {"no actually", false},
        {"", false},
        {"Looks good, thanks", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentReflection::isCorrectionPhrase(QString::fromUtf8(c.text)), c.correction) << c.text;
}

TEST(AgentReflection, PromptCarriesTheConversationAndOnlyMemoryNotes)
{
    QList<ChatItem> items = {builder(QStringLiteral("Use pnpm.\nAlways.")), item(ChatItem::Kind::reasoning, QStringLiteral("thinking")),
                             item(ChatItem::Kind::tool, QStringLiteral("ran ls")), item(ChatItem::Kind::command, QStringLiteral("ls")),
                             item(ChatItem::Kind::error, QStringLiteral("boom")), answer(QStringLiteral("Done.")),
                             item(ChatItem::Kind::note, QStringLiteral("Remembered: uses pnpm")),
                             item(ChatItem::Kind::note, QStringLiteral("Used skill deploy (2 steps)")),
                             item(ChatItem::Kind::note, QStringLiteral("Updated memory: x")),
                             item(ChatItem::Kind::note, QStringLiteral("Forgot: y")),
                             item(ChatItem::Kind::note, QStringLiteral("Scheduled: z"))};
    const QString prompt = AgentReflection::composeReflectionPrompt(items);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Review the conversation below. Use only memory_add, memory_update, ")));
    const QString body = prompt.mid(prompt.indexOf(kInstructionEnd) + kInstructionEnd.size());
    EXPECT_EQ(body, QStringLiteral("Builder: Use pnpm.\nAlways.\nYou: Done.\nRemembered: uses pnpm\nUsed skill deploy (2 steps)"));
}

TEST(AgentReflection, PromptReviewsOnlyTheLast16Items)
{
    QList<ChatItem> items;
    for (int i = 1; i <= 20; ++i)
        items.append(i % 2 ? builder(QStringLiteral("b%1").arg(i)) : answer(QStringLiteral("a%1").arg(i)));
    const QString prompt = AgentReflection::composeReflectionPrompt(items);
    EXPECT_FALSE(prompt.contains(QStringLiteral("Builder: b3\n")));
    EXPECT_TRUE(prompt.endsWith(kInstructionEnd + QStringLiteral("Builder: b5\nYou: a6")
                                + QStringLiteral("\nBuilder: b7\nYou: a8\nBuilder: b9\nYou: a10\nBuilder: b11\nYou: a12")
                                + QStringLiteral("\nBuilder: b13\nYou: a14\nBuilder: b15\nYou: a16\nBuilder: b17\nYou: a18")
                                + QStringLiteral("\nBuilder: b19\nYou: a20")));

    const QString empty = AgentReflection::composeReflectionPrompt({});
    EXPECT_TRUE(empty.endsWith(kInstructionEnd));
    EXPECT_EQ(empty.count(QLatin1Char('\n')), 2) << "the fixed instruction alone";
}

TEST(AgentReflection, DecidesWhetherAReflectionFollows)
{
    const auto conversation = [](int builderMessages, const QString& last = QStringLiteral("thanks")) {
        QList<ChatItem> items;
        for (int i = 1; i < builderMessages; ++i)
            items << builder(QStringLiteral("message %1").arg(i)) << answer(QStringLiteral("ok"));
        if (builderMessages > 0)
            items << builder(last) << answer(QStringLiteral("ok"));
        return items;
    };
    QList<ChatItem> withTool = conversation(3);
    withTool.insert(2, item(ChatItem::Kind::tool, QStringLiteral("read file")));
    QList<ChatItem> withCommand = conversation(1);
    withCommand.append(item(ChatItem::Kind::command, QStringLiteral("make")));

    using Mode = AgentReflectionMode;
    struct Case {
        const char* what;
        bool ok;
        std::optional<QList<ChatItem>> items;
        std::optional<Mode> mode;
        bool follows;
    } const cases[] = {
        {"tool item", true, withTool, Mode::ask, true},
        {"tool item, auto", true, withTool, Mode::auto_, true},
        {"command item", true, withCommand, Mode::ask, true},
        {"tool item, turn failed", false, withTool, Mode::ask, false},
        {"tool item, reflection off", true, withTool, Mode::off, false},
        {"thread gone", true, std::nullopt, Mode::ask, false},
        {"profile unknown", true, withTool, std::nullopt, false},
        {"4th message", true, conversation(4), Mode::ask, false},
        {"5th message", true, conversation(5), Mode::ask, true},
        {"10th message", true, conversation(10), Mode::auto_, true},
        {"15th message", true, conversation(15), Mode::ask, true},
        {"11th message", true, conversation(11), Mode::ask, false},
        {"5th message, failed", false, conversation(5), Mode::ask, false},
        {"correction", true, conversation(2, QStringLiteral("No, actually, keep it")), Mode::ask, true},
        {"correction, off", true, conversation(2, QStringLiteral("No, actually, keep it")), Mode::off, false},
        {"empty thread", true, QList<ChatItem>{}, Mode::ask, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentReflection::follows(c.ok, c.items, c.mode), c.follows) << c.what;
}

} // namespace
