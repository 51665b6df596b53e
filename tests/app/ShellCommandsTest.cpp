/*
 * Tests the parts of the shell that sit between menu commands, stored preferences and what is
 * selected on launch. The zoom and selection tests share one preferences object per test: one side
 * writes a key and the other reads it or is notified of the change. The selection functions are
 * templates, so small fake stores stand in for most cases and one test uses the real workspace
 * store. The rest check enabling, routes and UUID parsing on plain values.
 */
#include "base/Preferences.h"
#include "app/workspaces/WorkspaceStore.h"
#include "app/shell/AppDestination.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/SelectionRestore.h"
#include "app/shell/ZoomCommands.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv;

namespace {

// The folder must be declared before the preferences, whose path is built from it. Members are
// destroyed in reverse, so the folder also outlives them. Each test gets a new fixture and
// therefore starts with nothing saved.
struct ShellDefaults : ::testing::Test {
    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
};

} // namespace

TEST(ZoomCommands, StepsAndClamp)
{
    struct Case {
        const char* what;
        double from;
        double expected;
        double (*op)(double);
    };
    // The expected values follow from multiplying or dividing by 1.1 and then clamping to 0.6 to
    // 2.0. 1.95 x 1.1 is 2.145 and becomes 2.0; 0.62 / 1.1 is about 0.564 and becomes 0.6. A
    // stored 5.0 divided once is still about 4.55, so it lands on 2.0.
    const Case cases[] = {
        {"in from 1.0", 1.0, 1.1, ZoomCommands::zoomedIn},
        {"in from 1.1", 1.1, 1.21, ZoomCommands::zoomedIn},
        {"in from 1.95 stops at the top", 1.95, 2.0, ZoomCommands::zoomedIn},
        {"in from 2.0 stays", 2.0, 2.0, ZoomCommands::zoomedIn},
        {"out from 0.62 stops at the bottom", 0.62, 0.6, ZoomCommands::zoomedOut},
        {"out from 1.1 returns to 1.0", 1.1, 1.0, ZoomCommands::zoomedOut},
        {"out from a stored 5.0 comes back inside", 5.0, 2.0, ZoomCommands::zoomedOut},
        {"in from a stored 0 goes to the bottom", 0.0, 0.6, ZoomCommands::zoomedIn},
        {"in from a stored negative goes to the bottom", -3.0, 0.6, ZoomCommands::zoomedIn},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.op(c.from), c.expected, 1e-12) << c.what;

    // The ladder from 1.0 is powers of 1.1, capped exactly at both ends.
    double z = 1.0;
    // Seven steps give 1.1 to the seventh, about 1.9487, and an eighth would pass 2.0. Going down,
    // five steps give about 0.6209 and a sixth would fall below 0.6. The ends are compared
    // exactly, as a clamp yields the bound itself without rounding error.
    for (int i = 0; i < 7; ++i)
        z = ZoomCommands::zoomedIn(z);
    EXPECT_NEAR(z, 1.9487171, 1e-7);
    EXPECT_EQ(ZoomCommands::zoomedIn(z), 2.0);
    z = 1.0;
    for (int i = 0; i < 5; ++i)
        z = ZoomCommands::zoomedOut(z);
    EXPECT_NEAR(z, 0.6209213, 1e-7);
    EXPECT_EQ(ZoomCommands::zoomedOut(z), 0.6);
}

TEST_F(ShellDefaults, ZoomCommandsWriteTheDefaultTheContainerObserves)
{
    // The two objects know nothing of each other here and meet only through the shared
    // preferences: a command stores a number and the setting announces it.
    ZoomCommands commands(defaults);
    ZoomSetting setting(defaults);
    QSignalSpy changed(&setting, &ZoomSetting::zoomChanged);
    EXPECT_EQ(setting.zoom(), 1.0);

    commands.zoomIn();
    commands.zoomIn();
    EXPECT_NEAR(*defaults.numberValue(QStringLiteral("qvone.zoom")), 1.21, 1e-12);
    EXPECT_NEAR(setting.zoom(), 1.21, 1e-12);
    // No event loop is turned in this test, so both notifications must have arrived during the
    // calls.
    EXPECT_EQ(changed.count(), 2);

    commands.actualSize();
    EXPECT_EQ(setting.zoom(), 1.0);

    // A factor no command makes is drawn as actual size by the container.
    defaults.setNumber(QStringLiteral("qvone.zoom"), -1.0);
    EXPECT_EQ(setting.zoom(), 1.0);
    // The lowest factor a command can reach is still accepted as it is.
    defaults.setNumber(QStringLiteral("qvone.zoom"), 0.6);
    EXPECT_EQ(setting.zoom(), 0.6);
}

// The title and the enabled state have separate signals, and each fires only when its own value
// differs.
TEST(NewItemResponder, PublishesOnlyWhatChanges)
{
    NewItemResponder responder;
    EXPECT_EQ(responder.title(), QStringLiteral("New Terminal"));
    EXPECT_FALSE(responder.isEnabled());
    QSignalSpy titles(&responder, &NewItemResponder::titleChanged);
    QSignalSpy enablings(&responder, &NewItemResponder::isEnabledChanged);

    // The title repeats the initial one while the state flips from false to true, so just the
    // second signal fires.
    responder.update(QStringLiteral("New Terminal"), true);
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(enablings.count(), 1);

    responder.update(QStringLiteral("New Terminal"), true);
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(enablings.count(), 1);

    responder.update(QStringLiteral("New Chat"), true);
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(enablings.count(), 1);
    EXPECT_EQ(responder.title(), QStringLiteral("New Chat"));
}

// A new responder is disabled, so the first attempt must return false and emit nothing.
TEST(NewItemCommands, PerformsOnlyWhenEnabled)
{
    NewItemResponder responder;
    NewItemCommands commands(responder);
    QSignalSpy performed(&commands, &NewItemCommands::performRequested);
    EXPECT_FALSE(commands.perform());
    EXPECT_EQ(performed.count(), 0);
    responder.update(QStringLiteral("New Chat"), true);
    EXPECT_TRUE(commands.perform());
    EXPECT_EQ(performed.count(), 1);
    EXPECT_EQ(responder.title(), QStringLiteral("New Chat")); // the command itself changes nothing
}

TEST(AppDestination, RawValuesAreExactAndRoutesCompareByDestination)
{
    // Matching is case-sensitive, and an unknown or null string gives no destination instead of a
    // default.
    EXPECT_EQ(AppDestination::fromRawValue(QStringLiteral("plugins")), AppDestination(AppDestination::plugins));
    EXPECT_FALSE(AppDestination::fromRawValue(QStringLiteral("Plugins")));
    EXPECT_FALSE(AppDestination::fromRawValue(QString()));
    // Looping over the full list means a destination added there is checked for a round trip
    // without editing this test.
    for (AppDestination::Value v : AppDestination::allCases) {
        const AppDestination d(v);
        EXPECT_EQ(AppDestination::fromRawValue(d.rawValue()), d);
        EXPECT_EQ(d.id(), d.rawValue());
    }
    EXPECT_EQ(AppDestination(AppDestination::routines).subtitle(), QStringLiteral("Work your agents pick up on their own."));
    EXPECT_EQ(AppDestination(AppDestination::dashboard).icon(), QStringLiteral("point.3.connected.trianglepath.dotted"));

    const AppRoute skills = AppRoute::to(AppDestination::skills);
    EXPECT_EQ(skills, AppRoute::to(AppDestination::skills));
    EXPECT_NE(skills, AppRoute::to(AppDestination::prompts));
    EXPECT_NE(skills, AppRoute::make(AppRoute::settings));
    EXPECT_EQ(AppRoute::make(AppRoute::chat), AppRoute::make(AppRoute::chat));
    // QSet relies on equal values having equal hashes; without that the duplicate below could be
    // kept.
    EXPECT_EQ(qHash(skills), qHash(AppRoute::to(AppDestination::skills)));

    // Four routes go in and "skills" appears twice, so three remain.
    QSet<AppRoute> routes{skills, AppRoute::to(AppDestination::prompts), AppRoute::make(AppRoute::workspace),
                          AppRoute::to(AppDestination::skills)};
    EXPECT_EQ(routes.size(), 3);
}

namespace {

struct FakeWorkspace {
    QString path;
    bool operator==(const FakeWorkspace&) const = default;
};

// Offers the two members the selection template needs: the ordered list, whose front is the
// fallback, and a lookup by path that may find nothing.
struct FakeWorkspaceStore {
    std::vector<FakeWorkspace> list;
    const std::vector<FakeWorkspace>& workspaces() const { return list; }
    std::optional<FakeWorkspace> workspaceAtPath(const QString& path) const
    {
        for (const auto& w : list)
            if (w.path == path)
                return w;
        return std::nullopt;
    }
};

struct FakeProfile {
    QUuid id;
    QString name;
    bool operator==(const FakeProfile&) const = default;
};

// Has no lookup by id, so the list is all the profile template can use to find a match.
struct FakeProfileStore {
    QList<FakeProfile> list;
    const QList<FakeProfile>& profiles() const { return list; }
};

} // namespace

TEST_F(ShellDefaults, WorkspaceSelectionFallsBackToTheFirst)
{
    const FakeWorkspaceStore store{{{QStringLiteral("/w/one")}, {QStringLiteral("/w/two")}}};
    const FakeWorkspaceStore empty;
    // The store type is spelled out because it can't be deduced from nullptr.
    EXPECT_FALSE(restoreSelectedWorkspace<FakeWorkspaceStore>(nullptr, defaults));
    EXPECT_EQ(restoreSelectedWorkspace(&store, defaults)->path, QStringLiteral("/w/one")); // nothing saved

    // The second entry is saved on purpose, since getting the first back would look the same as
    // the fallback.
    defaults.setText(QStringLiteral("qvone.selectedWorkspace"), QStringLiteral("/w/two"));
    EXPECT_EQ(restoreSelectedWorkspace(&store, defaults)->path, QStringLiteral("/w/two"));
    // A saved path doesn't help when the store is empty: there is no first entry to fall back to.
    EXPECT_FALSE(restoreSelectedWorkspace(&empty, defaults));

    defaults.setText(QStringLiteral("qvone.selectedWorkspace"), QStringLiteral("/w/gone"));
    EXPECT_EQ(restoreSelectedWorkspace(&store, defaults)->path, QStringLiteral("/w/one"));

    // A value of the wrong type counts as nothing saved.
    defaults.setBool(QStringLiteral("qvone.selectedWorkspace"), true);
    EXPECT_EQ(restoreSelectedWorkspace(&store, defaults)->path, QStringLiteral("/w/one"));
}

TEST_F(ShellDefaults, WorkspaceSelectionReadsTheRealStore)
{
    QTemporaryDir projects;
    // The folders are created before they are added, so the store is given paths that exist.
    QDir(projects.path()).mkpath(QStringLiteral("one"));
    QDir(projects.path()).mkpath(QStringLiteral("two"));
    WorkspaceStore store(dir.filePath(QStringLiteral("data")));
    store.add(projects.filePath(QStringLiteral("one")));
    const Workspace two = store.add(projects.filePath(QStringLiteral("two")));
    ASSERT_EQ(store.workspaces().size(), 2);

    defaults.setText(QStringLiteral("qvone.selectedWorkspace"), two.id());
    EXPECT_EQ(restoreSelectedWorkspace(&store, defaults)->id(), two.id());
    // This path was never created or added, so the lookup misses and the first workspace is
    // chosen.
    defaults.setText(QStringLiteral("qvone.selectedWorkspace"), projects.filePath(QStringLiteral("gone")));
    EXPECT_EQ(restoreSelectedWorkspace(&store, defaults)->id(), store.workspaces().front().id());
}

// The saved text must parse as a UUID and then match a profile; failing either step gives the
// first one.
TEST_F(ShellDefaults, AgentProfileSelectionNeedsAUUIDOfAKnownProfile)
{
    const FakeProfile first{QUuid::createUuid(), QStringLiteral("first")};
    const FakeProfile second{QUuid::createUuid(), QStringLiteral("second")};
    const FakeProfileStore store{{first, second}};
    const FakeProfileStore empty;
    const QString key = QStringLiteral("qvone.selectedAgentProfile");

    EXPECT_FALSE(restoreSelectedAgentProfile<FakeProfileStore>(nullptr, defaults));
    EXPECT_EQ(restoreSelectedAgentProfile(&store, defaults), first);

    struct Case {
        QString saved;
        std::optional<FakeProfile> expected;
    };
    // The accepted rows expect the second profile, so they can't pass through the fallback. Upper
    // case is accepted, while a name is not tried as a match.
    const Case cases[] = {
        {second.id.toString(QUuid::WithoutBraces), second},
        {second.id.toString(QUuid::WithoutBraces).toUpper(), second},
        {second.id.toString(QUuid::WithBraces), first}, // not the plain UUID form
        {QStringLiteral("second"), first},
        {QUuid::createUuid().toString(QUuid::WithoutBraces), first}, // deleted profile
    };
    for (const Case& c : cases) {
        defaults.setText(key, c.saved);
        EXPECT_EQ(restoreSelectedAgentProfile(&store, defaults), c.expected) << c.saved.toStdString();
    }
    // The last value saved by the loop is still there, but an empty store gives no profile.
    EXPECT_FALSE(restoreSelectedAgentProfile(&empty, defaults));
}

TEST(ParseUUID, AcceptsOnlyTheStandardForm)
{
    EXPECT_EQ(parseUUID(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")),
              QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    // All zeros is well formed and parses to a null QUuid, so a null value must not be taken as a
    // sign of failure.
    EXPECT_EQ(parseUUID(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    // The last two have the right length of 36 characters, one through a leading space and one
    // through a final non-ASCII letter, so counting characters isn't enough to refuse them.
    for (const char* bad : {"", "e621e1f8c36c495a93fc0c247a3e6e5f", "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}",
                            "e621e1f8-c36c-495a-93fc-0c247a3e6e5g", "e621e1f8-c36c-495a-93fc+0c247a3e6e5f",
                            " e621e1f8-c36c-495a-93fc-0c247a3e6e5", "e621e1f8-c36c-495a-93fc-0c247a3e6e5\u00e9"})
        EXPECT_FALSE(parseUUID(QString::fromUtf8(bad))) << bad;
}
