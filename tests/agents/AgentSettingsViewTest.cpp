// The settings section of an agent's screen as a view over a real settings draft and plugin
// store: what the fields show, the switches and chips reaching the draft, the save bar with
// its keys, and shots of the pane in both palettes.
#include "agents/settings/AgentSettingsDraft.h"
#include "plugins/PluginConnectionStore.h"
#include "terminal/agents/AgentAvailability.h"

#include "ProbedAvailability.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The QML modules come in as static plugins, so each one has to be named here, or the engine
// cannot resolve its import when the pane is loaded.
Q_IMPORT_QML_PLUGIN(Qv_AgentPanePlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_LaunchPlugin)
Q_IMPORT_QML_PLUGIN(Qv_FilesPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::ViewHarness;

const QUuid kAgent = QUuid::fromString(u"5f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f"_s);

QByteArray paneQml(const char* palette)
{
    // One arg() call replaces both places marked %1, so the fill behind the pane and the theme
    // given to it cannot differ: "dark" yields Kit.Theme.dark twice. The required draft property
    // means the load has to be given an initial value under exactly that name.
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.AgentPane
Rectangle {
    color: Kit.Theme.%1.paneSurfaceFill
    required property var draft
    AgentSettingsPane { objectName: "pane"; anchors.fill: parent; settings: draft; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

class AgentSettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion, since the store below keeps its files in this directory and nothing after
        // it makes sense without one.
        ASSERT_TRUE(dir.isValid());
        PluginConnectionStore::Options options;
        options.directory = QUrl::fromLocalFile(dir.path());
        store = std::make_unique<PluginConnectionStore>(std::move(options));
        settings = std::make_unique<AgentSettingsDraft>(
            AgentSettingsDraft::Environment{&test::probedAvailability(), store.get()});
    }
    // Shows the fixture's own draft object, so edits made by clicking can be read back from
    // settings, and edits left by one harness are still there for the next. The view settles
    // before the result is returned, which lets callers look up items straight away.
    bool load(ViewHarness& h, const char* palette)
    {
        const bool loaded = h.load(paneQml(palette), {{"draft", QVariant::fromValue<QObject*>(settings.get())}}, true);
        h.settle(80);
        return loaded;
    }
    // False covers both a hidden item and a name that is not found, so a check that something is
    // hidden means more when the same name is also seen shown elsewhere in the test.
    static bool shown(ViewHarness& h, const char* name)
    {
        QQuickItem* item = h.item(name);
        return item && item->isVisible();
    }
    // Walks the tree depth first, a parent before its children, and keeps only visible matches.
    // The order follows childItems(), which is what lets a test take first() as the first switch.
    // The starting item itself is not tested.
    static QList<QQuickItem*> all(QQuickItem* item, const QString& name)
    {
        QList<QQuickItem*> out;
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name && child->isVisible())
                out << child;
            out << all(child, name);
        }
        return out;
    }

    // The order of these three matters: members are destroyed in reverse, so the draft goes before
    // the store whose raw pointer it was given, and the store goes before its directory.
    QTemporaryDir dir;
    std::unique_ptr<PluginConnectionStore> store;
    std::unique_ptr<AgentSettingsDraft> settings;
};

TEST_F(AgentSettingsViewTest, LongTextsManyPluginsAndTheSwitches)
{
    AgentProfile p(kAgent, u"Research librarian for the quarterly market and competitor intelligence digest"_s);
    p.engine = CodingAgent::claude;
    p.brief = u"You read every filing, changelog and pricing page of the twelve competitors we track, and write a "
              u"weekly digest that leads with what changed, why it matters to us, and what we should do about it. "
              u"Cite sources inline. Keep it under a thousand words; cut adjectives; never speculate without saying so."_s;
    // Slack is turned off but never connected below, which makes it the row for a plugin that is
    // off and gone.
    p.setDisabledPluginIDs({u"slack"_s});
    settings->setProfile(p);
    for (const char* id : {"github", "linear", "stripe", "notion", "sentry"})
        store->setConnectionForTesting(QString::fromLatin1(id), PluginConnection::connected(PluginAccount{u"acct"_s, std::nullopt}));
    store->setConnectionForTesting(u"vercel"_s, PluginConnection::needsReauth(PluginAccount{u"acct"_s, std::nullopt}));

    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(760, 1960));
        ASSERT_TRUE(load(h, palette)) << h.errors().toStdString();
        EXPECT_EQ(h.item("nameField")->property("text").toString(), p.name);
        const QList<QQuickItem*> rows = all(h.root(), u"pluginRow"_s);
        ASSERT_EQ(rows.size(), 7) << "five connected, one waiting for a sign-in, one turned off and gone";
        QStringList statuses;
        for (QQuickItem* status : all(h.root(), u"pluginStatus"_s))
            statuses << status->property("text").toString();
        // The two are vercel, whose sign-in has lapsed, and slack, which has no connection at all.
        // The five connected plugins must not carry this text.
        EXPECT_EQ(statuses.count(u"Reconnect on the Plugins screen"_s), 2);
        EXPECT_FALSE(shown(h, "saveBar"));
        h.saveShot(u"agent-settings-long-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
    }

    // The first switch (GitHub) turns the plugin off in the draft only.
    ViewHarness h(QSize(760, 1960));
    ASSERT_TRUE(load(h, "dark"));
    h.click(test::centre(all(h.root(), u"pluginToggle"_s).first()));
    h.settle(50);
    // The comparison includes order: github comes before slack although slack was turned off
    // first.
    EXPECT_EQ(settings->draft().disabledPluginIDs(), (QStringList{u"github"_s, u"slack"_s}));
    // The bar is animated, so its visibility is polled for up to three seconds instead of being
    // read once after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(h, "saveBar"); }, 3000)) << "the bar slides in";
    EXPECT_EQ(h.item("statusText")->property("text").toString(), u"Unsaved changes."_s);
    QTest::keyClick(h.window(), Qt::Key_Escape);
    // Escape drops only the unsaved edit: the whole profile is compared, so slack must still be
    // turned off while github is on again.
    EXPECT_EQ(settings->draft(), p);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(h, "saveBar"); }, 3000)) << "the bar slides away";
}

TEST_F(AgentSettingsViewTest, ATerminalOnlyEngineWithoutPluginsAndTheSaveBar)
{
    AgentProfile p(kAgent, u"Ops Bot"_s);
    p.engine = CodingAgent::gemini;
    settings->setProfile(p);
    // The spy spans both palette passes, so the count of one further down also proves that picking
    // a chip emits nothing by itself.
    QSignalSpy saved(settings.get(), &AgentSettingsDraft::saveRequested);
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // The draft outlives each harness, so the light pass would otherwise start with the Codex
        // choice of the dark one. Reverting brings back Gemini, which the single defaults row
        // below depends on.
        settings->revert();
        ViewHarness h(QSize(760, 1500));
        ASSERT_TRUE(load(h, palette)) << h.errors().toStdString();
        EXPECT_TRUE(shown(h, "noPlugins"));
        EXPECT_EQ(all(h.root(), u"defaultsRow"_s).size(), 1) << "only the places row";
        h.saveShot(u"agent-settings-terminal-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));

        // Choosing Codex on its chip: the warning line and the card of a chat engine.
        QQuickItem* codex = nullptr;
        // Chips are matched by their agent property, so the test does not depend on the order in
        // which the engines are laid out.
        for (QQuickItem* chip : all(h.root(), u"engineChip"_s))
            if (chip->property("agent").toString() == u"codex"_s)
                codex = chip;
        ASSERT_NE(codex, nullptr);
        h.click(test::centre(codex));
        h.settle(300);
        EXPECT_TRUE(shown(h, "saveBar"));
        EXPECT_EQ(h.item("statusText")->property("text").toString(),
                  u"Save re-powers Ops Bot with Codex and starts its chats fresh."_s);
        // The card grows from one row to four with the chat engine, and exactly one of the effort
        // controls appears.
        EXPECT_EQ(all(h.root(), u"defaultsRow"_s).size(), 4);
        EXPECT_EQ(all(h.root(), u"defaultsEffort"_s).size(), 1);
        h.saveShot(u"agent-settings-engine-changed-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
    }
    ViewHarness h(QSize(760, 1500));
    // There is no revert before this load: the draft still holds the Codex choice from the light
    // pass, and that is the unsaved edit the shortcut needs.
    ASSERT_TRUE(load(h, "dark"));
    QTest::keyClick(h.window(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    // Stops the test here if nothing was emitted, because the next lines read the first signal's
    // argument.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).value<AgentProfile>().engine, CodingAgent::codex);

    // Without unsaved edits the keys do nothing.
    settings->setProfile(saved.at(0).at(0).value<AgentProfile>());
    // Handing the emitted profile back leaves no difference to save, so the bar goes. Waiting for
    // that first makes sure the second key press meets a draft without edits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(h, "saveBar"); }, 3000));
    QTest::keyClick(h.window(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(saved.count(), 1);
}

} // namespace
} // namespace qv
