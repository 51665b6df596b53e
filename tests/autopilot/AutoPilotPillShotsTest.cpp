/*
 * Takes a picture of the pill in every combination of four controller states, two room settings
 * and two themes, 16 in all. A real controller is moved through the states by a fake pane, clock
 * and turn service, and each state gets a fresh view bound to that controller. After each shot the
 * agent is changed to a plain shell, which must hide the pill.
 */
#include "autopilot/AutoPilotController.h"

#include "AutoPilotFakes.h"
#include "notifications/AgentRunEventSubject.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_AutoPilotPlugin)

using namespace qv;

namespace {

// Members are destroyed in reverse order, so the controller goes before the pane, clock and events
// it was given. Keep it declared after them.
struct PillShots : testing::Test {
    AgentRunEventSubject events;
    test::FakeAutoPilotClock clock;
    test::FakeAutoPilotPane pane;
    std::shared_ptr<test::FakeTurnService> service = std::make_shared<test::FakeTurnService>();
    AutoPilotController controller{&pane, service, events, {}, clock.clock()};
    // Answers during the call itself, so a run never waits for its token.
    AutoPilotController::TokenProvider tokens = [](AutoPilotController::TokenCompletion done) {
        done(AutoPilotController::Credentials{QStringLiteral("at"), AuthEnvironment{}});
    };
};

} // namespace

// The pill in each state, roomy and cramped, for a look; and no pill on a plain shell.
TEST_F(PillShots, EachStateRoomyAndCramped)
{
    for (bool dark : {true, false}) {
        const QColor background = dark ? QColor(0x1e, 0x1f, 0x24) : QColor(0xf7, 0xf7, 0xf8);
        for (int room : {0, 2}) {
            struct Step {
                const char* name;
                std::function<void()> go;
            };
            // The order matters, as each step starts from the state the one before left:
            // "deciding" lets up to 30 fake seconds pass until a turn is requested, and "done"
            // answers that turn. "idle" first clears the result of the previous round.
            const Step steps[] = {
                {"idle", [&] { controller.disengage(); controller.dismiss(); }},
                {"running", [&] { controller.engage(AutoPilotMode::review, {}, tokens); }},
                {"deciding", [&] { clock.runUntil([&] { return service->pending() != nullptr; }, 30); }},
                {"done", [&] { service->reply(AutoPilotDecision{AutoPilotAction::complete, {}, "ok", {}, {}, 0, 0}); }},
            };
            for (const Step& step : steps) {
                // Runs before the view exists, so the pill meets a controller already in the state
                // to be shown.
                step.go();
                test::ViewHarness h(QSize(140, 36), background);
                const QByteArray qml = QByteArray("import QtQuick\nimport Qv.Kit\nimport Qv.AutoPilot\n"
                                                  "Item { width: 140; height: 36\nAutoPilotPill { objectName: \"pill\"; "
                                                  "x: 10; y: 8; theme: Theme.") + (dark ? "dark" : "light") + " } }";
                ASSERT_TRUE(h.load(qml))
                    << h.errors().toStdString();
                auto* pill = h.item("pill");
                ASSERT_TRUE(pill);
                pill->setProperty("controller", QVariant::fromValue<QObject*>(&controller));
                pill->setProperty("agent", QStringLiteral("claude"));
                pill->setProperty("room", room);
                h.settle(50);
                EXPECT_TRUE(pill->isVisible());
                h.saveShot(QStringLiteral("autopilot-pill-%1-%2-%3%4")
                               .arg(QLatin1String(step.name), room == 0 ? "roomy" : "cramped", dark ? "dark" : "light",
                                    test::scaleSuffix()));
                pill->setProperty("agent", QStringLiteral("shell"));
                h.settle(10);
                EXPECT_FALSE(pill->isVisible());
            }
        }
    }
}
