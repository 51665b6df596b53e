#include "prompts/SavedPrompt.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace qv {
namespace {

QString repeated(const QString& unit, int n)
{
    return unit.repeated(n);
}

struct ValidationCase {
    const char* name;
    QString title;
    QString content;
    QString refusal; // empty: accepted
};

TEST(SavedPromptValidation, refusesTheFirstBrokenRuleCountingUserPerceivedCharacters)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // ZWJ sequence
    const QString nameNeeded = QStringLiteral("A prompt needs a name.");
    const QString textNeeded = QStringLiteral("Add the prompt you want to save.");
    const QString titleTooLong = QStringLiteral("Prompt names can be at most 120 characters.");
    const QList<ValidationCase> cases{
        {"blank title before blank content", QStringLiteral(" \n\t"), QString(), nameNeeded},
        {"120 after trimming", QStringLiteral("  ") + repeated(QStringLiteral("a"), 120) + QStringLiteral("  "), QStringLiteral("x"), {}},
        {"121 after trimming", repeated(QStringLiteral("a"), 121), QStringLiteral("x"), titleTooLong},
        {"120 emoji sequences", repeated(family, 120), QStringLiteral("x"), {}},
        {"121 emoji sequences", repeated(family, 121), QStringLiteral("x"), titleTooLong},
        {"content of white space", QStringLiteral("t"), QStringLiteral(" \r\n \u2003"), textNeeded},
        {"50,000 characters", QStringLiteral("t"), repeated(QStringLiteral("b"), 50000), {}},
        {"49,999 and two line feeds", QStringLiteral("t"), repeated(QStringLiteral("b"), 49999) + QStringLiteral("\n\n"),
         QStringLiteral("Prompts can be at most 50,000 characters.")},
        {"CR LF counts once", QStringLiteral("t"), repeated(QStringLiteral("b"), 49998) + QStringLiteral("\r\n"), {}},
        {"25,000 emoji", QStringLiteral("t"), repeated(family, 25000), {}},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = SavedPrompt::validate(c.title, c.content);
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
            EXPECT_EQ(result->title, c.title.trimmed());
            EXPECT_EQ(result->content, c.content); // stored as entered, white space kept
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message, c.refusal);
        }
    }
}

TEST(SavedPromptValidation, contentLimitIsGroupedForTheUsersLocale)
{
    // QLocale::system() follows LC_ALL/LANG only at start-up, so the message is checked
    // against whatever that locale groups 50000 as, and de_DE's form is pinned alongside.
    const QString expected = QLocale::system().toString(50000);
    auto result = SavedPrompt::validate(QStringLiteral("t"), QString(50001, QLatin1Char('b')));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, QStringLiteral("Prompts can be at most %1 characters.").arg(expected));
    EXPECT_EQ(QLocale(QLocale::German, QLocale::Germany).toString(50000), QStringLiteral("50.000"));
}

TEST(SavedPromptRecord, readsAllFiveKeysStrictlyAndWritesWholeSecondsInUTC)
{
    const QJsonObject good{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, {"title", "T"}, {"content", " body "},
                           {"createdAt", "2025-03-01T09:30:00Z"}, {"updatedAt", "2025-03-01T10:30:00+01:00"}, {"extra", 1}};
    auto prompt = SavedPrompt::fromJSON(good);
    ASSERT_TRUE(prompt.has_value());
    EXPECT_EQ(prompt->content, QStringLiteral(" body "));
    EXPECT_EQ(prompt->createdAt, prompt->updatedAt);
    const QJsonObject written = prompt->toJSON().toObject();
    EXPECT_EQ(written.value("updatedAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
    EXPECT_FALSE(written.contains("extra"));

    for (const char* key : {"id", "title", "content", "createdAt", "updatedAt"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = good;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(SavedPrompt::fromJSON(missing).has_value());
        QJsonObject wrongType = good;
        wrongType.insert(QLatin1String(key), 7);
        EXPECT_FALSE(SavedPrompt::fromJSON(wrongType).has_value());
    }
}

} // namespace
} // namespace qv
