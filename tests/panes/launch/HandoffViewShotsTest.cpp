// The hand-off screen on an offscreen window, dark and light, driven through its model and
// written to <build>/view-shots/ to be looked at; and its keys.
#include "panes/launch/HandoffViewModel.h"
#include "panes/launch/LaunchWizardSupport.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The palette name is spliced in as a property of Kit.Theme, so "dark" ends the text with
// "Kit.Theme.dark }". The size matches the 760 by 720 window that the tests open.
QByteArray handoffQml(const char* palette)
{
    return QByteArray("import QtQuick\nimport Qv.Kit as Kit\nimport Qv.Launch\n"
                      "HandoffView { width: 760; height: 720; workspacePath: \"~/projects/api\"; theme: Kit.Theme.")
           + palette + " }";
}

// The source is claude unless a test says otherwise, so claude can never be one of the tiles on
// these screens.
HandoffDraft draftWith(const QString& transcript, CodingAgent source = CodingAgent::claude)
{
    HandoffDraft d;
    d.id = QUuid::createUuid();
    d.sourcePaneID = QUuid::createUuid();
    d.workspaceID = QStringLiteral("/home/ann/projects/api");
    d.source = source;
    d.sourceTitle = QStringLiteral("Fix the login redirect");
    d.transcript = transcript;
    return d;
}

// Each turn adds three paragraphs, joined by blank lines, so conversation(2) has six. The turn
// number goes into the builder's paragraph only.
QString conversation(int turns)
{
    QStringList parts;
    for (int i = 0; i < turns; ++i) {
        parts << QStringLiteral("**Builder:** The login page sends people back to /home after they sign in; it "
                                "should go back to where they were (%1).").arg(i)
              << QStringLiteral("**Assistant:** The redirect target is dropped in the callback handler. Keeping it "
                                "in the session state fixes it.")
              << QStringLiteral("[Edit] src/auth/callback.ts");
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace

TEST(HandoffViewShots, TilesNoneAndALongPacketDarkAndLight)
{
    const struct {
        const char* name;
        QList<std::pair<CodingAgent, QString>> installed;
        QString transcript;
        const char* ask;
        // Whether anyone can take the conversation. The "none" case has a tool installed, but it
        // is the source itself, so its list is still empty.
        bool candidates;
    } cases[] = {
        {"tiles", {{CodingAgent::codex, "/x/codex"}, {CodingAgent::gemini, "/x/gemini"}, {CodingAgent::amp, "/x/amp"}},
         conversation(2), "Write the regression test first.", true},
        {"none", {{CodingAgent::claude, "/x/claude"}}, conversation(1), "", false},
        {"long", {{CodingAgent::codex, "/x/codex"}}, conversation(400), "", true},
    };
    for (const char* palette : {"dark", "light"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(palette) + " " + c.name);
            // Tools are built and probed anew for each picture, before the model exists, so no
            // picture can catch the list as it was before the probe.
            ProbedTools tools(c.installed);
            ASSERT_TRUE(tools.probe());
            // The empty callback is enough here, since this test only looks and never hands off.
            HandoffViewModel model(draftWith(c.transcript), tools.availability.get(), {});
            model.setAsk(QString::fromUtf8(c.ask));
            // Declared after the model, so the window and its bindings are gone before the model
            // they read from.
            ViewHarness h(QSize(760, 720));
            ASSERT_TRUE(h.load(handoffQml(palette), {{"handoff", QVariant::fromValue<QObject*>(&model)}}))
                << h.errors().toStdString();
            // The view gets time to take up the model's values before its items are read and the
            // picture is taken.
            h.settle(50);
            // The notice and the button are exact opposites here because every transcript in the
            // table has text; a blank one would disable the button even with candidates.
            EXPECT_EQ(h.find("noCandidates")->property("visible").toBool(), !c.candidates);
            EXPECT_EQ(h.find("handOffButton")->property("enabled").toBool(), c.candidates);
            // For the long conversation this also shows that the preview holds the model's
            // finished packet rather than the raw transcript.
            EXPECT_EQ(h.find("preview")->property("text").toString(), model.packet());
            EXPECT_EQ(h.find("summary")->property("text").toString(), model.summaryLine());
            // Case and palette are both in the name, as in "handoff-tiles-dark", so the six
            // pictures do not overwrite each other.
            EXPECT_FALSE(h.saveShot(QStringLiteral("handoff-%1-%2%3").arg(c.name, palette, scaleSuffix())).isEmpty());
        }
    }
}

TEST(HandoffViewShots, EscapeCancelsAndTheChordSendsOnlyWhenItCan)
{
    ProbedTools tools({{CodingAgent::codex, "/x/codex"}, {CodingAgent::gemini, "/x/gemini"}});
    ASSERT_TRUE(tools.probe());
    QStringList sent;
    // The agent's raw value is put in front of the packet, so one string checks both the
    // destination and the text.
    HandoffViewModel model(draftWith(conversation(1)), tools.availability.get(),
                           [&](const QString& packet, CodingAgent to) { sent << to.rawValue() + ":" + packet; });
    int cancels = 0;
    QObject::connect(&model, &HandoffViewModel::cancelled, [&] { ++cancels; });
    ViewHarness h(QSize(760, 720));
    ASSERT_TRUE(h.load(handoffQml("dark"), {{"handoff", QVariant::fromValue<QObject*>(&model)}})) << h.errors().toStdString();
    h.settle(20);

    // The key goes to the window with nothing clicked first, so the view must answer it without
    // any item having been given focus by hand.
    QTest::keyClick(h.window(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sent.isEmpty());

    // Codex comes first and is the preselected one, so choosing gemini proves that the tile click,
    // not the default, decides who receives the packet.
    h.click(centre(h.item("tile-gemini")));
    EXPECT_EQ(model.destination(), CodingAgent::gemini);
    QTest::keyClick(h.window(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), QStringLiteral("gemini:") + model.packet());

    // A blank transcript never sends, from the keys or the button.
    HandoffViewModel blank(draftWith(QStringLiteral("  \n")), tools.availability.get(),
                           [&](const QString&, CodingAgent) { sent << QStringLiteral("blank"); });
    // The second view uses the same probed tools, so it does have candidates, and the blank
    // transcript alone holds the hand-off back.
    ViewHarness b(QSize(760, 720));
    ASSERT_TRUE(b.load(handoffQml("dark"), {{"handoff", QVariant::fromValue<QObject*>(&blank)}})) << b.errors().toStdString();
    b.settle(20);
    QTest::keyClick(b.window(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    b.click(centre(b.item("handOffButton")));
    // The one entry is gemini's from above; a hand-off by the chord or the button would have added
    // "blank".
    EXPECT_EQ(sent.size(), 1);
}
