/*
 * Checks the table of launch presets and how a preset, an agent, a session count and a task are
 * turned into launch slots. The count decides how many slots there are, and the preset's roles are
 * laid over them in order, supplying instructions, labels or a fixed agent. The task is trimmed
 * first, then goes bare or behind the role's instruction into the prompt, and by itself into the
 * title. The last test checks the byte limit that a finished prompt must meet to be passed as one
 * argument.
 */
#include "panes/launch/LaunchPreset.h"
#include "terminal/session/AgentPaneTitle.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kBuilder = QStringLiteral("You are the builder on this task. Implement it end to end.");
const QString kReviewer = QStringLiteral("You are the reviewer. Read the working tree and report bugs, missing tests, "
                                         "and edge cases \u2014 don't write code unless asked.");

// The result goes straight into launchSlots(), which takes a null preset to mean a custom set of
// equal sessions without roles.
const LaunchPreset* preset(const char* id) { return LaunchPreset::find(QString::fromLatin1(id)); }

// What a slot should be, written compactly: a prompt of "=" stands for the trimmed task.
struct Expect {
    CodingAgent agent;
    const char* label;  // nullptr: none
    QString prompt;      // empty: none
    // In the table below a title goes with a prompt: shells and blank tasks get neither.
    bool titled;
};

} // namespace

TEST(LaunchPresets, TableMatchesTheBuiltInShapes)
{
    const QList<LaunchPreset>& all = LaunchPreset::all();
    // Must stop the test on failure, because the lines below index the list up to 3.
    ASSERT_EQ(all.size(), 4);
    QStringList ids, icons;
    for (const LaunchPreset& p : all) {
        ids << p.id;
        icons << p.icon;
        EXPECT_EQ(p.defaultAgent, CodingAgent::claude);
    }
    EXPECT_EQ(ids, (QStringList{"solo", "pair", "workbench", "swarm"}));
    EXPECT_EQ(icons, (QStringList{"person.fill", "person.2.fill", "hammer.fill", "point.3.connected.trianglepath.dotted"}));
    EXPECT_EQ(all[0].count, 1);
    EXPECT_EQ(all[1].count, 2);
    EXPECT_EQ(all[2].count, 2);
    EXPECT_EQ(all[3].count, 4);
    EXPECT_EQ(all[1].blurb, QStringLiteral("One builds, one reviews the same tree."));
    EXPECT_EQ(LaunchPreset::solo(), all.first());
    EXPECT_EQ(LaunchPreset::swarm(), all.last());
    // Compares addresses, not contents, so a table rebuilt on each call would fail even with equal
    // presets.
    EXPECT_EQ(&LaunchPreset::all(), &LaunchPreset::all()) << "built once";

    // The reviewer's instruction: 123 characters, an em dash and a plain apostrophe.
    ASSERT_EQ(all[1].roles.size(), 2);
    EXPECT_EQ(all[1].roles[1].instruction, kReviewer);
    // Counted in UTF-16 units, where the em dash is one. In UTF-8 it takes three bytes, so the
    // same text is 125 bytes, which matters for the argument limit.
    EXPECT_EQ(kReviewer.size(), 123);
    EXPECT_TRUE(kReviewer.contains(QChar(0x2014)));
    EXPECT_TRUE(kReviewer.contains(QLatin1String("don't")));
    // This role fixes its agent, so its slot is a shell whichever agent was chosen. The role below
    // fixes none and follows the choice.
    EXPECT_EQ(all[2].roles[1], (AgentRole{"shell", std::nullopt, CodingAgent(CodingAgent::shell)}));
    EXPECT_EQ(all[2].roles[0], (AgentRole{"agent", std::nullopt, std::nullopt}));

    // Equal hashes would merge in the set, so a size of four means that all the presets hash
    // differently.
    QSet<size_t> hashes;
    for (const LaunchPreset& p : all)
        hashes << qHash(p);
    EXPECT_EQ(hashes.size(), 4);
    // A copy is changed, so the shared table stays as it was for the other tests.
    LaunchPreset changed = all[1];
    changed.roles.swapItemsAt(0, 1);
    EXPECT_NE(changed, all[1]) << "roles compare in order";
}

TEST(LaunchPresets, SlotsFollowPresetAgentCountAndTask)
{
    const QString health = QStringLiteral("add a health check");
    const QString builderPrompt = kBuilder + " Task: " + health;
    const QString reviewerPrompt = kReviewer + " Task: " + health;
    // Beyond the ASCII blanks this holds a no-break space, an em space and a line separator. The
    // task must count as empty, not just as something that looks empty.
    const QString blank = QStringLiteral(" \t\n\u00a0\u2003\u2028\r\n ");
    const struct Case {
        const char* name;
        const LaunchPreset* preset;
        CodingAgent agent;
        // Independent of the preset's own count. A pair started with 1 keeps just the builder; a
        // workbench started with 3 gets a third slot beyond its roles, with the chosen agent and
        // the bare task. Zero or less gives no slots.
        int count;
        QString task;
        // A label appears when the role's instruction is used or when the role fixes its agent.
        // The pair loses its labels without a task, the workbench's shell keeps its own, and the
        // workbench's agent slot never shows one. With shells and a task the pair keeps its labels
        // but gets no prompts.
        QList<Expect> expected;
    } cases[] = {
        {"count zero", preset("pair"), CodingAgent::claude, 0, health, {}},
        {"negative count", preset("swarm"), CodingAgent::claude, -1, health, {}},
        {"solo with codex", preset("solo"), CodingAgent::codex, 1, health, {{CodingAgent::codex, nullptr, "=", true}}},
        {"pair trims the task", preset("pair"), CodingAgent::claude, 2, "  " + health + "  \n",
         {{CodingAgent::claude, "builder", builderPrompt, true}, {CodingAgent::claude, "reviewer", reviewerPrompt, true}}},
        {"pair without a task", preset("pair"), CodingAgent::claude, 2, "",
         {{CodingAgent::claude, nullptr, "", false}, {CodingAgent::claude, nullptr, "", false}}},
        {"pair with only Unicode blanks", preset("pair"), CodingAgent::claude, 2, blank,
         {{CodingAgent::claude, nullptr, "", false}, {CodingAgent::claude, nullptr, "", false}}},
        {"pair of shells keeps labels", preset("pair"), CodingAgent::shell, 2, health,
         {{CodingAgent::shell, "builder", "", false}, {CodingAgent::shell, "reviewer", "", false}}},
        {"workbench", preset("workbench"), CodingAgent::gemini, 2, "run the tests",
         {{CodingAgent::gemini, nullptr, "=", true}, {CodingAgent::shell, "shell", "", false}}},
        {"workbench without a task", preset("workbench"), CodingAgent::gemini, 2, "",
         {{CodingAgent::gemini, nullptr, "", false}, {CodingAgent::shell, "shell", "", false}}},
        {"workbench blank task keeps the fixed agent's label", preset("workbench"), CodingAgent::claude, 2, blank,
         {{CodingAgent::claude, nullptr, "", false}, {CodingAgent::shell, "shell", "", false}}},
        {"custom three", nullptr, CodingAgent::amp, 3, health,
         {{CodingAgent::amp, nullptr, "=", true}, {CodingAgent::amp, nullptr, "=", true}, {CodingAgent::amp, nullptr, "=", true}}},
        {"fewer sessions than roles", preset("pair"), CodingAgent::claude, 1, health,
         {{CodingAgent::claude, "builder", builderPrompt, true}}},
        {"more sessions than roles", preset("workbench"), CodingAgent::codex, 3, health,
         {{CodingAgent::codex, nullptr, "=", true}, {CodingAgent::shell, "shell", "", false}, {CodingAgent::codex, nullptr, "=", true}}},
        {"swarm", preset("swarm"), CodingAgent::claude, 4, health,
         {{CodingAgent::claude, nullptr, "=", true}, {CodingAgent::claude, nullptr, "=", true},
          {CodingAgent::claude, nullptr, "=", true}, {CodingAgent::claude, nullptr, "=", true}}},
        {"swarm of shells", preset("swarm"), CodingAgent::shell, 4, health,
         {{CodingAgent::shell, nullptr, "", false}, {CodingAgent::shell, nullptr, "", false},
          {CodingAgent::shell, nullptr, "", false}, {CodingAgent::shell, nullptr, "", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString trimmed = AgentPaneTitle::trimmedWhitespaceAndNewlines(c.task);
        const QList<LaunchSlot> planned = LaunchPreset::launchSlots(c.preset, c.agent, c.count, c.task);
        // Stops before the loop reads past the end of the expected list.
        ASSERT_EQ(planned.size(), c.expected.size());
        for (int i = 0; i < planned.size(); ++i) {
            SCOPED_TRACE(i);
            const Expect& e = c.expected[i];
            EXPECT_EQ(planned[i].index, i);
            EXPECT_EQ(planned[i].agent, e.agent);
            EXPECT_EQ(planned[i].roleLabel, e.label ? std::optional<QString>(QString::fromLatin1(e.label)) : std::nullopt);
            // An empty text means no prompt at all, "=" means the trimmed task, and anything else
            // is taken whole. For the builder that is the instruction, then " Task: ", then "add a
            // health check".
            const std::optional<QString> prompt =
                e.prompt.isEmpty() ? std::nullopt : std::optional<QString>(e.prompt == "=" ? trimmed : e.prompt);
            EXPECT_EQ(planned[i].prompt, prompt);
            // The title comes from the trimmed task alone, never from the instruction.
            EXPECT_EQ(planned[i].workTitle, e.titled ? AgentPaneTitle::titleFromPrompt(trimmed) : std::nullopt);
            // Without this check, a titleFromPrompt() that returned nothing would match a slot
            // without a title and the comparison above would still pass.
            if (e.titled) {
                EXPECT_TRUE(planned[i].workTitle.has_value());
            }
        }
    }
}

TEST(LaunchPresets, LineBreaksInsideTheTaskStay)
{
    // Only the outer blanks go: the leading line break and space, and the trailing space and line
    // break. The empty line between the two words is part of the task.
    const QList<LaunchSlot> planned = LaunchPreset::launchSlots(nullptr, CodingAgent::claude, 1, "\n first\n\nsecond \n");
    ASSERT_EQ(planned.size(), 1);
    EXPECT_EQ(planned[0].prompt, QStringLiteral("first\n\nsecond"));
}

TEST(LaunchPresets, APromptFitsOneArgumentUpTo128KiBWithItsTerminator)
{
    // Linux limits a single argument, with its closing zero byte, to 131,072 bytes on 4 KiB pages.
    // A prompt of 131,071 bytes therefore just fits, and one of 131,072 does not.
    const qsizetype limit = 128 * 1024;
    const struct {
        qsizetype bytes;
        bool fits;
    } cases[] = {{limit - 1, true}, {limit, false}, {limit + 1, false}};
    for (const auto& c : cases) {
        LaunchSlot slot;
        // Each "x" is one byte in UTF-8, so here the number of characters is the number of bytes.
        slot.prompt = QString(c.bytes, QLatin1Char('x'));
        EXPECT_EQ(slot.promptFitsOneArgument(), c.fits) << c.bytes;
    }
    // Counted in bytes: 43,691 em dashes are 131,073 bytes.
    LaunchSlot wide;
    // Counted in characters this would be far below the limit, so only a count of the encoded
    // bytes can refuse it.
    wide.prompt = QString(43691, QChar(0x2014));
    EXPECT_FALSE(wide.promptFitsOneArgument());
    // A slot without a prompt passes no such argument and so always fits.
    EXPECT_TRUE(LaunchSlot{}.promptFitsOneArgument());
}
