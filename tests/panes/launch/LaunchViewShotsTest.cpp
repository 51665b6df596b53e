// The launch wizard's sheet and the start-up cover on an offscreen window, dark and light,
// driven through their models and written to <build>/view-shots/ to be looked at.
#include "panes/launch/LaunchWizardModel.h"
#include "panes/launch/LaunchWizardSupport.h"
#include "panes/launch/RoutineLaunchOverlayModel.h"
#include "resources/AppResources.h"
#include "support/ViewHarness.h"
#include "terminal/session/ManualTimerSource.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Plugins linked statically must be named in the program, or the linker may drop them and the QML
// imports of Qv.Launch and Qv.Kit would fail at run time.
Q_IMPORT_QML_PLUGIN(Qv_LaunchPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// The palette name completes "Kit.Theme.", so one text serves both the dark and the light
// pictures.
QByteArray wizardQml(const char* palette)
{
    return QByteArray("import QtQuick\nimport Qv.Kit as Kit\nimport Qv.Launch\n"
                      "LaunchWizardView { width: 760; height: 760; theme: Kit.Theme.")
           + palette + " }";
}

// The sheet probes when it appears: a stand-in login shell answers, so what the shots show
// does not depend on which agent tools this machine has, nor on when the probe lands.
QList<std::pair<CodingAgent, QString>> installedTools()
{
    // Fixed paths for three agents; the click test needs codex among them, because it aims at that
    // agent's chip.
    return {{CodingAgent::claude, "/x/claude"}, {CodingAgent::codex, "/x/codex"}, {CodingAgent::gemini, "/x/gemini"}};
}

} // namespace

TEST(LaunchViewShots, WizardStatesDarkAndLight)
{
    const struct {
        const char* name;
        // Runs after the view is loaded, so each change has to reach a live sheet through its
        // bindings and not only through its starting values.
        std::function<void(LaunchWizardModel&)> drive;
        // The last part is the final folder of the workspace path, "api", not the whole path.
        QString summary;
        // How many of the six possible slot cards must exist.
        int cards;
        // False only for the shell, which takes no prompt: the task section is hidden even though
        // a task was typed before the switch.
        bool task;
    } cases[] = {
        {"first", [](LaunchWizardModel&) {}, QStringLiteral("Solo \u00b7 1 session in api"), 1, true},
        {"pair-task",
         [](LaunchWizardModel& w) {
             // The preset sets the count to two by itself. The "six" case goes the other way:
             // choosing a count that is not the preset's turns the summary to "Custom".
             w.applyPreset("pair");
             w.setTask("Add a health check endpoint and cover it with tests.\nKeep the response under 5 ms.");
         },
         QStringLiteral("Pair \u00b7 2 sessions in api"), 2, true},
        {"six", [](LaunchWizardModel& w) { w.selectCount(6); w.setTask("Fan out"); },
         QStringLiteral("Custom \u00b7 6 sessions in api"), 6, true},
        {"shell", [](LaunchWizardModel& w) { w.setTask("kept"); w.selectAgent("shell"); },
         QStringLiteral("Solo \u00b7 1 session in api"), 1, false},
        {"too-long",
         [](LaunchWizardModel& w) { w.setTask(QString(200 * 1024, QLatin1Char('x'))); w.launch(); },
         QStringLiteral("Solo \u00b7 1 session in api"), 1, true},
    };
    for (const char* palette : {"dark", "light"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(palette) + " " + c.name);
            ProbedTools tools(installedTools());
            // No session store is given. The one case that calls launch() has a task of 204,800
            // bytes, over the limit for one argument, so it is refused with a message and starts
            // nothing.
            LaunchWizardModel wizard(workspaceAt(QStringLiteral("/home/ann/projects/api")), nullptr, tools.availability.get());
            ViewHarness h(QSize(760, 760));
            ASSERT_TRUE(h.load(wizardQml(palette), {{"wizard", QVariant::fromValue<QObject*>(&wizard)}})) << h.errors().toStdString();
            c.drive(wizard);
            // Cards, summary and error follow the driven model, so the view gets time to catch up
            // before anything is read.
            h.settle(50);
            EXPECT_EQ(h.find("summary")->property("text").toString(), c.summary);
            EXPECT_EQ(h.find("taskSection")->property("visible").toBool(), c.task);
            // Cards are numbered from 1. With the pair, slot-1 and slot-2 must be found and slot-3
            // to slot-6 must be missing, not just hidden.
            for (int i = 1; i <= 6; ++i)
                EXPECT_EQ(h.find(QStringLiteral("slot-%1").arg(i)) != nullptr, i <= c.cards) << i;
            auto* preset = qobject_cast<QQuickItem*>(h.find("preset-solo"));
            // Stops here if the preset button is missing or is not a visual item.
            ASSERT_TRUE(preset);
            auto* count = qobject_cast<QQuickItem*>(h.find("count-1"));
            // The count buttons have a fixed size, checked in every state so that no amount of
            // other content squeezes them.
            EXPECT_EQ(count->width(), 34);
            EXPECT_EQ(count->height(), 30);
            EXPECT_EQ(h.find("launchError")->property("visible").toBool(), QString(c.name) == "too-long");
            // Five states in two palettes give ten pictures, each with its own name.
            EXPECT_FALSE(h.saveShot(QStringLiteral("launch-wizard-%1-%2").arg(c.name, palette)).isEmpty());
        }
    }
}

TEST(LaunchViewShots, ButtonsAndEscapeReachTheModel)
{
    ProbedTools tools(installedTools());
    LaunchWizardModel wizard(workspaceAt(QStringLiteral("/work/api")), nullptr, tools.availability.get());
    ViewHarness h(QSize(760, 760));
    ASSERT_TRUE(h.load(wizardQml("dark"), {{"wizard", QVariant::fromValue<QObject*>(&wizard)}})) << h.errors().toStdString();
    // The probe's answer narrows the agent chips and moves them: aim only once it has
    // landed and a frame has laid the chips out again.
    ASSERT_TRUE(test::waitFor([&] { return tools.availability->hasProbed(); }));
    h.grab();
    // An item's position is relative to its parent, so its middle is mapped to the scene, where
    // the click lands. It is worked out anew at each call, because an earlier click may have moved
    // the items.
    auto centre = [&](const char* name) {
        auto* item = qobject_cast<QQuickItem*>(h.find(name));
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    h.click(centre("preset-pair"));
    EXPECT_EQ(wizard.presetId(), "pair");
    // A pair has two sessions, so three no longer matches it and the preset id is cleared.
    h.click(centre("count-3"));
    EXPECT_EQ(wizard.count(), 3);
    EXPECT_EQ(wizard.presetId(), "");
    h.click(centre("agent-codex"));
    EXPECT_EQ(wizard.agent(), CodingAgent::codex);
    int cancels = 0;
    QObject::connect(&wizard, &LaunchWizardModel::cancelled, [&] { ++cancels; });
    // Nothing here closes the sheet when the model reports a cancel, so it is still there for the
    // second button, and the two clicks count separately.
    h.click(centre("cancelButton"));
    h.click(centre("closeButton"));
    EXPECT_EQ(cancels, 2);
}

TEST(LaunchViewShots, CoverWithClaimCaption)
{
    for (const char* palette : {"dark", "light"}) {
        // The cover must also work without a logo picture, so each palette is drawn both ways.
        for (bool logo : {true, false}) {
            // Nothing in this test moves this clock forward, so the planned dismissal is still
            // waiting when it is counted below, however long the drawing takes.
            ManualTimerSource clock;
            RoutineLaunchOverlayModel cover(clock);
            ViewHarness h(QSize(600, 400), Qt::red);
            // Putting "qrc" in front turns a resource path that begins with ":/" into the URL form
            // that QML loads.
            const QByteArray qml = QByteArray("import QtQuick\nimport Qv.Kit as Kit\nimport Qv.Launch\n"
                                              "RoutineLaunchOverlay { width: 600; height: 400; theme: Kit.Theme.")
                                   + palette + "; logoSource: \"" + (logo ? "qrc" + AppResources::logoSymbolPath().toUtf8() : "") + "\" }";
            ASSERT_TRUE(h.load(qml, {{"model", QVariant::fromValue<QObject*>(&cover)}})) << h.errors().toStdString();
            h.settle(50);
            EXPECT_EQ(h.root()->objectName(), "performance.splash");
            EXPECT_EQ(h.root()->z(), 10);
            EXPECT_FALSE(h.root()->isEnabled()) << "takes no input";
            // The caption is stored in ordinary case and shown in capitals, so the expected text
            // is raised the same way.
            EXPECT_EQ(h.find("coverCaption")->property("text").toString(),
                      QString::fromLatin1(SplashCaption::kClaimLine).toUpper());
            // Without a source the logo item must be hidden, not left as an empty picture.
            EXPECT_EQ(h.find("coverLogo")->property("visible").toBool(), logo);
            EXPECT_EQ(clock.pending(), 1) << "appearing plans the dismissal";
            EXPECT_FALSE(h.saveShot(QStringLiteral("launch-cover-%1%2").arg(palette, logo ? "" : "-nologo")).isEmpty());
        }
    }
}
