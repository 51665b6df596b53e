// The hand-off screen's state: who may take the conversation before and after the probe,
// the packet the preview shows and the one that is sent, and the footer's count.
#include "panes/launch/HandoffViewModel.h"

#include "panes/area/FakeProbe.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Ids are fresh on each call, so no two drafts share a pane. Only the source agent, the title and
// the transcript vary between tests.
HandoffDraft draft(CodingAgent source, const QString& title, const QString& transcript)
{
    HandoffDraft d;
    d.id = QUuid::createUuid();
    d.sourcePaneID = QUuid::createUuid();
    d.workspaceID = q("/work/app");
    d.source = source;
    d.sourceTitle = title;
    d.transcript = transcript;
    return d;
}

QList<CodingAgent> allAgents()
{
    // The copy keeps the order of allCases(), and the tests lean on that order: with claude and
    // shell taken out, codex comes first.
    return QList<CodingAgent>(CodingAgent::allCases().cbegin(), CodingAgent::allCases().cend());
}

TEST(HandoffViewModelTest, CandidatesLeaveOutTheSourceAndTheShellAndAfterTheProbeKeepOnlyInstalledOnes)
{
    // With false for "has probed", the empty installed set is not read as "nothing is installed":
    // every agent but the source and the shell stays on offer.
    const QList<CodingAgent> beforeProbe = HandoffViewModel::candidates(CodingAgent::claude, allAgents(), false, {});
    EXPECT_FALSE(beforeProbe.contains(CodingAgent::claude));
    EXPECT_FALSE(beforeProbe.contains(CodingAgent::shell));
    EXPECT_EQ(beforeProbe.size(), allAgents().size() - 2);
    EXPECT_EQ(beforeProbe.first(), CodingAgent::codex);

    // The source and the shell are in the set too and must still be dropped. A QSet has no order
    // of its own, so codex before gemini can only come from the agent list.
    const QSet<CodingAgent> installed{CodingAgent::claude, CodingAgent::gemini, CodingAgent::shell, CodingAgent::codex};
    EXPECT_EQ(HandoffViewModel::candidates(CodingAgent::claude, allAgents(), true, installed),
              (QList<CodingAgent>{CodingAgent::codex, CodingAgent::gemini}));
    // Only the source itself is installed, which leaves nobody to hand over to.
    EXPECT_TRUE(HandoffViewModel::candidates(CodingAgent::codex, allAgents(), true, {CodingAgent::codex}).isEmpty());
}

TEST(HandoffViewModelTest, ThePacketNamesTheSourceCarriesTheAskAndTheTrimmedTranscript)
{
    const QString claude = CodingAgent(CodingAgent::claude).displayName();
    // An ask of two spaces counts as blank and gives way to the default line "Continue from here."
    EXPECT_EQ(HandoffViewModel::packet(draft(CodingAgent::claude, q("Fix login"), q("**Builder:** hi")), q("  ")),
              q("You are picking up a conversation from ") + claude
                  + q(" (\u201CFix login\u201D).\n\nContinue from here.\nDo not recap unless asked. The prior "
                      "conversation is below.\n\n---\n# Prior conversation\n\n**Builder:** hi\n---"));
    // A null title drops the whole bracketed part, so the full stop follows the agent's name
    // directly.
    const QString untitled = HandoffViewModel::packet(draft(CodingAgent::claude, QString(), q("x")), q("Ship it"));
    EXPECT_TRUE(untitled.startsWith(q("You are picking up a conversation from ") + claude + q(".\n\nShip it\n")));

    // A long transcript keeps its end within the budget and the byte cap.
    QString lines;
    // The loop counts UTF-16 units, while each accented letter takes two bytes in UTF-8: the first
    // line is 10 units but 12 bytes. A cap applied to characters would let too much through.
    for (int i = 0; lines.size() < 60'000; ++i)
        lines += q("line %1 \u00E9\u00E9\n").arg(i);
    const QString long_ = HandoffViewModel::packet(draft(CodingAgent::codex, q("t"), lines), QString());
    EXPECT_TRUE(long_.contains(HandoffDraft::trimNotice()));
    // The packet drops the final line break before its closing rule, hence trimmed() before the
    // last 20 characters are taken.
    EXPECT_TRUE(long_.endsWith(lines.trimmed().right(20) + q("\n---")));
    // The extra 1000 bytes leave room for the text around the transcript: the source line, the ask
    // and the rules.
    EXPECT_LT(long_.toUtf8().size(), HandoffDraft::kMaxBytes + 1000);
}

TEST(HandoffViewModelTest, TheSummaryCountsTheStoredTranscriptInCharactersOrThousands)
{
    struct Case {
        int characters;
        const char* count;
    };
    // 999 and 1000 sit on either side of the switch to thousands; 48,033 / 1000 = 48.033 shows as
    // 48.0k.
    const Case cases[] = {{0, "0 characters"}, {999, "999 characters"}, {1000, "1.0k characters"},
                          {48'033, "48.0k characters"}};
    for (const Case& c : cases) {
        const HandoffDraft d = draft(CodingAgent::gemini, q("t"), QString(c.characters, QLatin1Char('a')));
        EXPECT_EQ(HandoffViewModel::summaryLine(d), d.source.displayName() + q(" \u00B7 ") + q(c.count));
    }
    // Characters as the user sees them: a flag is one.
    EXPECT_TRUE(HandoffViewModel::summaryLine(draft(CodingAgent::gemini, q("t"), q("\U0001F1EB\U0001F1F7")))
                    .endsWith(q(" 1 characters")));
}

TEST(HandoffViewModelTest, TheFirstCandidateIsPreselectedAndAChoiceSurvivesTheProbe)
{
    // Of the two installed tools claude is the source, so gemini is the one candidate left once
    // the probe has answered.
    FakeProbe probe({q("claude"), q("gemini")}, 0.3);
    // Declared before the model because the callback holds a reference to it, and locals are
    // destroyed in reverse order.
    QList<std::pair<QString, CodingAgent>> sent;
    HandoffViewModel model(draft(CodingAgent::claude, q("Fix login"), q("**Builder:** hi")), probe.agents.get(),
                           [&](const QString& packet, CodingAgent to) { sent.append({packet, to}); });
    // Attached before appear() so that it watches the rows shrink when the probe lands. In Fatal
    // mode a wrong row signal aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.packet(), HandoffViewModel::kNoDestinationText);
    EXPECT_FALSE(model.canHandOff());
    EXPECT_EQ(model.handOffLabel(), q("Handoff"));

    model.appear(); // probes: it answers after a pause
    EXPECT_EQ(model.rowCount(), int(allAgents().size()) - 2) << "before the probe every agent is offered";
    EXPECT_EQ(model.destination(), CodingAgent::codex);
    EXPECT_TRUE(model.data(model.index(0), HandoffViewModel::SelectedRole).toBool());

    // The wait runs the event loop, without which the probe's answer could not be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.agents->hasProbed(); }, 10000));
    EXPECT_EQ(model.candidates(), QList<CodingAgent>{CodingAgent::gemini});
    // Codex was only preselected and is no longer among the candidates, yet it stays the
    // destination until select() changes it.
    EXPECT_EQ(model.destination(), CodingAgent::codex) << "a chosen destination is never replaced";

    model.select(q("gemini"));
    model.setAsk(q("Write the tests"));
    // Taken before the hand-off, so the comparison below proves that what was sent is what the
    // preview showed.
    const QString preview = model.packet();
    EXPECT_EQ(model.handOffLabel(), q("Handoff to ") + CodingAgent(CodingAgent::gemini).displayName());
    ASSERT_TRUE(model.handOff());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().first, preview);
    EXPECT_EQ(sent.first().second, CodingAgent::gemini);
}

TEST(HandoffViewModelTest, ABlankTranscriptOrNoCandidateNeverSends)
{
    int sent = 0;
    HandoffViewModel blank(draft(CodingAgent::claude, q("t"), q(" \n\t ")), nullptr,
                           [&](const QString&, CodingAgent) { ++sent; });
    blank.appear();
    // Without a probe every agent is still on offer, so a destination exists and the refusals
    // below can only come from the blank transcript.
    ASSERT_TRUE(blank.destination());
    EXPECT_FALSE(blank.canHandOff());
    EXPECT_FALSE(blank.handOff());

    FakeProbe probe({q("claude")});
    // The probe runs before the model is made, so this screen opens on a known answer: only the
    // source is installed.
    probe.run();
    HandoffViewModel none(draft(CodingAgent::claude, q("t"), q("hello")), probe.agents.get(),
                          [&](const QString&, CodingAgent) { ++sent; });
    none.appear();
    EXPECT_FALSE(none.hasCandidates());
    EXPECT_FALSE(none.destination());
    EXPECT_FALSE(none.handOff());
    // Both models' callbacks raise this one counter, so zero covers the two refusals together.
    EXPECT_EQ(sent, 0);
}

} // namespace
