#include "support/FileFixtures.h"
#include "app/workspaces/WorkspaceStore.h"

#include "base/AppFlavor.h"
#include "app/workspaces/FolderChooser.h"
#include "app/store/JSONStoreFile.h"

#include "HomeOverride.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QString kRefused = QString::fromUtf8(WorkspaceStore::refusedFolderMessage);
const QDateTime kAdded(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

class ScriptedChooser : public FolderChooser {
public:
    std::optional<QStringList> answer;
    QString prompt, message;
    void chooseFolders(const QString& p, const QString& m, Completion done) override
    {
        prompt = p;
        message = m;
        done(answer);
    }
};

class WorkspaceStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        data = env.root() + "/app-data";
        clock = kAdded;
        environment.now = [this] { return clock; };
    }

    std::unique_ptr<WorkspaceStore> open()
    {
        return std::make_unique<WorkspaceStore>(data, environment);
    }
    QString storeFile() const { return data + "/workspaces.json"; }
    QString folder(const QString& relative) const
    {
        const QString path = env.home() + "/" + relative;
        QDir().mkpath(path);
        return path;
    }
    // The paths stored in the file, in order.
    QStringList storedPaths() const
    {
        QStringList paths;
        for (const QJsonValue& v : QJsonDocument::fromJson(readAll(storeFile())).array())
            paths << v.toObject().value("path").toString();
        return paths;
    }
    void seed(const QList<Workspace>& workspaces)
    {
        QDir().mkpath(data);
        QJsonArray array;
        for (const Workspace& w : workspaces)
            array.append(w.toJSON());
        writeFile(storeFile(), QJsonDocument(array).toJson());
    }
    static Workspace record(const QString& path)
    {
        Workspace w;
        w.path = path;
        w.icon = QStringLiteral("folder");
        w.addedAt = kAdded;
        return w;
    }

    HomeOverride env;
    QString data;
    QDateTime clock;
    WorkspaceStore::Environment environment;
};

} // namespace

TEST_F(WorkspaceStoreTest, AddStoresTheResolvedFolderOnceAndPersistsIt)
{
    const QString real = folder("code/app");
    ASSERT_TRUE(QFile::link(real, env.home() + "/link-a"));
    ASSERT_TRUE(QFile::link(real, env.home() + "/link-b"));

    auto store = open();
    QSignalSpy changed(store.get(), &WorkspaceStore::workspacesChanged);
    const Workspace added = store->add(env.home() + "/link-a/./");
    EXPECT_EQ(added.path, QStringLiteral("~/code/app"));
    EXPECT_EQ(added.id(), real);
    EXPECT_EQ(added.addedAt, kAdded);
    EXPECT_EQ(added.lastOpenedAt, kAdded);
    EXPECT_EQ(store->workspaces(), QList<Workspace>{added});
    EXPECT_EQ(storedPaths(), QStringList{"~/code/app"});
    EXPECT_EQ(modeOf(storeFile()), 0600);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(FolderAccess::isHeld(real));

    // Again, directly and through another link: no second entry, a fresh opening time.
    clock = kAdded.addSecs(60);
    environment.createBookmark = [](const QString&) { return std::optional<QByteArray>("new bookmark"); };
    auto refreshed = std::make_unique<WorkspaceStore>(data, environment);
    const Workspace again = refreshed->add(env.home() + "/link-b");
    EXPECT_EQ(again.id(), real);
    EXPECT_EQ(again.addedAt, kAdded);
    EXPECT_EQ(again.lastOpenedAt, kAdded.addSecs(60));
    EXPECT_EQ(again.bookmark, QByteArray("new bookmark"));
    ASSERT_EQ(refreshed->workspaces().size(), 1);
    EXPECT_EQ(refreshed->workspaces().first(), again);

    // What was saved is what a new store loads.
    EXPECT_EQ(open()->workspaces(), refreshed->workspaces());
    EXPECT_EQ(refreshed->workspaceAtPath(real), again);
    EXPECT_FALSE(refreshed->workspaceAtPath(env.home() + "/link-b"));
}

TEST_F(WorkspaceStoreTest, StoredPathUsesTheTildeOnlyInsideTheHomeFolder)
{
    const QString sibling = env.home() + "2/project";
    QDir().mkpath(sibling);
    const QString outside = env.root() + "/elsewhere";
    QDir().mkpath(outside);

    auto store = open();
    EXPECT_EQ(store->add(folder("inside")).path, QStringLiteral("~/inside"));
    EXPECT_EQ(store->add(sibling).path, sibling);
    EXPECT_EQ(store->add(outside).path, outside);
    EXPECT_EQ(storedPaths(), (QStringList{"~/inside", sibling, outside}));
    // Looked up in either spelling.
    EXPECT_EQ(store->workspaceAtPath(QStringLiteral("~/inside"))->path, QStringLiteral("~/inside"));
    EXPECT_EQ(store->workspaceAtPath(env.home() + "/inside")->path, QStringLiteral("~/inside"));
    EXPECT_FALSE(store->workspaceAtPath(QStringLiteral("~/outside")));
}

TEST_F(WorkspaceStoreTest, RefusedFoldersAreNeitherStoredNorSaved)
{
    const QString linkedSsh = env.home() + "/ssh-link";
    QDir().mkpath(env.home() + "/.ssh");
    ASSERT_TRUE(QFile::link(env.home() + "/.ssh", linkedSsh));
    QDir().mkpath(data);

    const QStringList refused = {
        "/", env.home(), env.home() + "/", env.home() + "/.ssh", linkedSsh, env.home() + "/Library",
        env.home() + "/.gnupg", env.home() + "/.aws", env.home() + "/.config", env.home() + "/.local/share",
        data, env.root(), // the app's data folder and a folder above it
        env.home() + "/code/..",
    };
    auto store = open();
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        QDir().mkpath(path);
        const Workspace w = store->add(path);
        EXPECT_EQ(w.id(), QDir::cleanPath(QFileInfo(path).canonicalFilePath()));
        EXPECT_EQ(store->lastPersistenceError(), kRefused);
        EXPECT_TRUE(store->workspaces().isEmpty());
        EXPECT_FALSE(FolderAccess::isHeld(w.id()));
    }
    EXPECT_FALSE(QFile::exists(storeFile()));

    // Folders below the refused ones are fine, and the save clears the refusal.
    for (const QString& path : {folder("Library/project"), folder(".config/project"), data + "/inner"}) {
        SCOPED_TRACE(path.toStdString());
        QDir().mkpath(path);
        store->add(path);
        EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    }
    EXPECT_EQ(store->workspaces().size(), 3);
}

TEST_F(WorkspaceStoreTest, AnExistingEntryIsRefreshedEvenWhenItWouldNowBeRefused)
{
    seed({record(QStringLiteral("~"))});
    auto store = open();
    clock = kAdded.addDays(1);
    const Workspace w = store->add(env.home());
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_EQ(w.lastOpenedAt, clock);
    EXPECT_EQ(store->workspaces(), QList<Workspace>{w});
}

TEST_F(WorkspaceStoreTest, IconsComeFromTheFirstMarkerFound)
{
    struct Case {
        QStringList files;
        QStringList folders;
        const char* icon;
    } cases[] = {
        {{"Package.swift", "package.json"}, {}, "swift"},
        {{"package.json"}, {"src-tauri"}, "macwindow"},
        {{"Cargo.toml", "next.config.ts"}, {}, "gearshape.2"},
        {{"next.config.mjs"}, {}, "globe"},
        {{"drizzle.config.ts", "package.json"}, {}, "cylinder.split.1x2"},
        {{"package.json"}, {}, "shippingbox"},
        {{"README.md"}, {"Package.swift.d"}, "folder"},
        {{}, {}, "folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString dir = folder(QStringLiteral("icons/%1").arg(n++));
        for (const QString& f : c.files)
            writeFile(dir + "/" + f, "x");
        for (const QString& d : c.folders)
            QDir().mkpath(dir + "/" + d);
        EXPECT_EQ(WorkspaceStore::projectIcon(dir), QString::fromLatin1(c.icon)) << c.icon;
    }
    auto store = open();
    EXPECT_EQ(store->add(env.home() + "/icons/0").icon, QStringLiteral("swift"));
}

TEST_F(WorkspaceStoreTest, RenameTrimsOrClearsAndMarkOpenedStamps)
{
    auto store = open();
    const Workspace w = store->add(folder("code/app"));
    struct Case {
        QString name;
        std::optional<QString> stored;
    } cases[] = {
        {"  Shop front \n", "Shop front"},
        {" \t\n ", std::nullopt},
        {"Other", "Other"},
        {" app ", std::nullopt}, // the folder's own name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        store->rename(w, c.name);
        EXPECT_EQ(store->workspaces().first().customName, c.stored);
        EXPECT_EQ(open()->workspaces().first().customName, c.stored);
    }

    clock = kAdded.addSecs(3600);
    store->markOpened(w.id());
    EXPECT_EQ(store->workspaces().first().lastOpenedAt, clock);
    EXPECT_EQ(open()->workspaces().first().lastOpenedAt, clock);

    // Unknown workspaces change and save nothing.
    QFile::remove(storeFile());
    store->rename(record(env.home() + "/nope"), QStringLiteral("X"));
    store->markOpened(env.home() + "/nope");
    EXPECT_FALSE(QFile::exists(storeFile()));
    EXPECT_EQ(store->workspaces().size(), 1);
}

TEST_F(WorkspaceStoreTest, ChooseAndAddAddsEveryChosenFolderAndAnswersTheLast)
{
    ScriptedChooser chooser;
    auto store = open();
    // The scripted chooser answers at once, so the completion has run when this returns.
    const auto choose = [&store] {
        std::optional<WorkspaceAddOutcome> answer;
        store->chooseAndAdd([&answer](const WorkspaceAddOutcome& outcome) { answer = outcome; });
        EXPECT_TRUE(answer.has_value()) << "the completion never ran";
        return answer.value_or(WorkspaceAddOutcome{}).last;
    };
    EXPECT_FALSE(choose()); // no chooser: nothing happens
    store->setFolderChooser(&chooser);

    EXPECT_FALSE(choose()); // cancelled
    EXPECT_EQ(chooser.prompt, QStringLiteral("Add Workspace"));
    EXPECT_EQ(chooser.message, QStringLiteral("Choose folders to add as workspaces"));
    chooser.answer = QStringList{};
    EXPECT_FALSE(choose()); // nothing chosen
    EXPECT_TRUE(store->workspaces().isEmpty());

    chooser.answer = QStringList{folder("a"), folder("b"), env.home()};
    const auto last = choose();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id(), env.home()); // the refused one, as it would have been
    EXPECT_EQ(store->lastPersistenceError(), kRefused);
    EXPECT_EQ(storedPaths(), (QStringList{"~/a", "~/b"}));

    chooser.answer = QStringList{env.home(), folder("c"), folder("d")};
    EXPECT_EQ(choose()->path, QStringLiteral("~/d"));
    // The refusal outlives the saves of the later folders of the same choice.
    EXPECT_EQ(store->lastPersistenceError(), kRefused);
    EXPECT_EQ(storedPaths(), (QStringList{"~/a", "~/b", "~/c", "~/d"}));

    chooser.answer = QStringList{folder("e")};
    choose();
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt); // a later good save clears it
}

TEST_F(WorkspaceStoreTest, LoadSalvagesWhatDecodesAndSetsTheRestAside)
{
    QDir().mkpath(data);
    writeFile(storeFile(), R"([
        {"path": "/srv/one", "icon": "folder", "addedAt": "2026-01-02T03:04:05Z"},
        {"path": "/srv/broken", "addedAt": "2026-01-02T03:04:05Z"},
        {"path": "/srv/two", "icon": "globe", "addedAt": "2026-01-02T03:04:05Z", "customName": null}
    ])");
    auto store = open();
    ASSERT_EQ(store->workspaces().size(), 2);
    EXPECT_EQ(store->workspaces()[0].path, QStringLiteral("/srv/one"));
    EXPECT_EQ(store->workspaces()[1].path, QStringLiteral("/srv/two"));
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(
        QStringLiteral("1 saved item in workspaces.json couldn't be read. The original is kept as workspaces.corrupt-")));
    EXPECT_FALSE(store->isReadOnly());
    const QStringList copies = QDir(data).entryList({"workspaces.corrupt-*.json"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(readAll(data + "/" + copies.first()).contains("/srv/broken"));

    // The next save writes the salvaged list and clears the message.
    store->save();
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_EQ(storedPaths(), (QStringList{"/srv/one", "/srv/two"}));
}

TEST_F(WorkspaceStoreTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    QDir().mkpath(data);
    writeFile(storeFile(), R"({"path": "/srv/one"})");
    auto store = open();
    EXPECT_TRUE(store->workspaces().isEmpty());
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QStringLiteral("workspaces.json couldn't be read. The original is kept as ")));
    EXPECT_FALSE(QFile::exists(storeFile()));
    store->add(folder("fresh"));
    EXPECT_EQ(storedPaths(), QStringList{"~/fresh"});
}

// When the damaged file cannot be set aside it is the only copy of the user's list, so the
// store must not save over it, whatever the user does next.
TEST_F(WorkspaceStoreTest, NeverSavesOverAnUnreadableFileThatCouldNotBeSetAside)
{
    QDir().mkpath(data);
    const QByteArray damaged = "[{\"path\": \"/srv/one\", \"icon\": \"folder\", \"addedAt\": \"2026-01-0";
    writeFile(storeFile(), damaged);
    qv::test::occupySetAsideNames(data, QStringLiteral("workspaces"));

    auto store = open();
    EXPECT_TRUE(store->isReadOnly());
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->endsWith(QStringLiteral("The original could not be set aside.")));

    const Workspace w = store->add(folder("new"));
    EXPECT_EQ(store->workspaces(), QList<Workspace>{w}); // kept for this session
    store->rename(w, QStringLiteral("Renamed"));
    store->markOpened(w.id());
    store->save();
    EXPECT_EQ(readAll(storeFile()), damaged);
    EXPECT_EQ(store->lastPersistenceError(), QString::fromUtf8(WorkspaceStore::readOnlyMessage));
}

TEST_F(WorkspaceStoreTest, AFailedSaveKeepsTheListAndTheNextSaveClearsTheMessage)
{
    auto store = open();
    const Workspace a = store->add(folder("a"));
    // The data folder vanishes and a file takes its place: nothing can be written there.
    ASSERT_TRUE(QDir(data).removeRecursively());
    writeFile(data, "in the way");

    store->add(folder("b"));
    EXPECT_EQ(store->workspaces().size(), 2);
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QString::fromUtf8(WorkspaceStore::saveFailedPrefix)));
    EXPECT_GT(store->lastPersistenceError()->size(), qsizetype(strlen(WorkspaceStore::saveFailedPrefix)));

    QFile::remove(data);
    QDir().mkpath(data);
    store->save();
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_EQ(storedPaths(), (QStringList{"~/a", "~/b"}));
}

TEST_F(WorkspaceStoreTest, LoadNamesTheFirstBlockedFolderUnlessAnotherMessageStands)
{
    folder("open");
    folder("blocked-1");
    folder("blocked-2");
    seed({record("~/missing"), record("~/open"), record("~/blocked-1"), record("~/blocked-2")});
    environment.acquire = [](const QString& path, const std::optional<QByteArray>& bookmark) {
        return FolderAccess::Acquired{path.endsWith(QLatin1String("open")), bookmark};
    };
    auto store = open();
    EXPECT_EQ(store->workspaces().size(), 4);
    EXPECT_EQ(store->lastPersistenceError(),
              QStringLiteral("The system is blocking ~/blocked-1 — give ") + AppFlavor::current().windowTitle()
                  + QStringLiteral(" permission to read the folder, then quit and reopen."));

    // A load problem wins over the blocked folder.
    QByteArray withBad = readAll(storeFile());
    withBad.replace("[", "[{\"bad\": 1},");
    writeFile(storeFile(), withBad);
    auto salvaged = open();
    ASSERT_TRUE(salvaged->lastPersistenceError());
    EXPECT_TRUE(salvaged->lastPersistenceError()->startsWith(QStringLiteral("1 saved item in workspaces.json")));
}

TEST_F(WorkspaceStoreTest, LoadSavesOnceWhenABookmarkChangesAndNeverOtherwise)
{
    folder("a");
    folder("b");
    Workspace withBookmark = record("~/b");
    withBookmark.bookmark = QByteArray("old");
    seed({record("~/a"), withBookmark});
    const QByteArray compact = QJsonDocument::fromJson(readAll(storeFile())).toJson(QJsonDocument::Compact);
    writeFile(storeFile(), compact); // any rewrite would come out pretty-printed

    auto unchanged = open();
    EXPECT_EQ(readAll(storeFile()), compact);

    environment.acquire = [](const QString& path, const std::optional<QByteArray>& bookmark) {
        if (path.endsWith(QLatin1String("/b")))
            return FolderAccess::Acquired{true, QByteArray("refreshed")};
        return FolderAccess::Acquired{true, bookmark};
    };
    auto refreshed = open();
    EXPECT_EQ(refreshed->workspaces()[1].bookmark, QByteArray("refreshed"));
    EXPECT_NE(readAll(storeFile()), compact);
    EXPECT_EQ(refreshed->lastPersistenceError(), std::nullopt);
    environment = {};
    EXPECT_EQ(open()->workspaces()[1].bookmark, QByteArray("refreshed"));
}

TEST_F(WorkspaceStoreTest, AChooserThatAnswersAfterTheStoreIsGoneAnswersNone)
{
    class LateChooser : public FolderChooser {
    public:
        Completion pending;
        void chooseFolders(const QString&, const QString&, Completion done) override { pending = std::move(done); }
    } chooser;
    auto store = open();
    store->setFolderChooser(&chooser);
    std::optional<WorkspaceAddOutcome> answer;
    store->chooseAndAdd([&answer](const WorkspaceAddOutcome& outcome) { answer = outcome; });
    EXPECT_FALSE(answer) << "answered before the user did";
    store.reset();
    chooser.pending(QStringList{folder("a")});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->last);
}

TEST_F(WorkspaceStoreTest, AddingABatchAnswersTheLastFolderHeldAndKeepsTheRefusal)
{
    auto store = open();
    struct Case {
        const char* name;
        QStringList folders;
        QString last, lastHeld;
        bool refused;
    };
    const QString home = env.home();
    const QList<Case> cases{
        {"two good folders", {folder("a"), folder("b")}, home + "/b", home + "/b", false},
        {"refused then good", {home, folder("c")}, home + "/c", home + "/c", true},
        {"good then refused", {folder("d"), home}, home, home + "/d", true},
        {"only refused", {home}, home, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->save(); // a clean notice before each batch
        const WorkspaceAddOutcome outcome = store->addFolders(c.folders);
        ASSERT_TRUE(outcome.last);
        EXPECT_EQ(outcome.last->id(), c.last);
        EXPECT_EQ(outcome.lastHeld ? outcome.lastHeld->id() : QString(), c.lastHeld);
        EXPECT_EQ(outcome.refused, c.refused);
        EXPECT_EQ(store->lastPersistenceError(), c.refused ? std::optional(kRefused) : std::nullopt);
    }
    EXPECT_FALSE(store->addFolders({}).last);
}
