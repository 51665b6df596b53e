// The record of Apollo's entries in Claude Code and Codex on temporary folders, and the
// hand-over to the gateway over a scripted driver.
#include "plugins/apollo/ApolloIntegrationStore.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using Ownership = PluginConfigurationOwnership;

// Answers each operation from its table (none: success) and keeps the calls in order.
class ScriptedDriver : public ApolloCLIDriving {
public:
    // Each key must match the text answer() builds: the verb, one space and the engine's raw
    // value. A key in another form is never found, and the operation then counts as a success.
    QMap<QString, ApolloIntegrationError> failures; // "logout codex", "remove claude", ...
    QStringList calls;

    // Filed as "logout", not "disconnect", both in the failure table and in the recorded calls.
    void disconnect(CodingAgent engine, QObject* context, ApolloCLIDone done) override { answer("logout", engine, context, done); }
    void remove(CodingAgent engine, QObject* context, ApolloCLIDone done) override { answer("remove", engine, context, done); }

private:
    // The call is recorded before its outcome is looked up, so failed operations show in the list
    // as well.
    void answer(const QString& what, CodingAgent engine, QObject* context, const ApolloCLIDone& done)
    {
        const QString call = what + u' ' + engine.rawValue();
        calls.append(call);
        const auto failure = failures.constFind(call);
        const std::optional<ApolloIntegrationError> outcome = failure == failures.cend() ? std::nullopt : std::optional(*failure);
        // The answer comes from the event loop, never from inside the call, so the store has to
        // cope with waiting. The outcome is captured by value because this frame is gone by then,
        // and Qt drops the timer if the context dies first.
        QTimer::singleShot(0, context, [done, outcome] { done(outcome); });
    }
};

const QByteArray kManagedClaude = R"({"claude":{"authenticated":true,"connectedAt":"2026-12-17T12:00:00Z","ownership":"managed"}})";
// The extra key belongs to neither engine. The adopted case expects these exact bytes after the
// save, so content the store does not use has to survive. The text is compact with its keys in
// sorted order because the comparison is byte for byte.
const QByteArray kAdoptedCodex
    = R"({"codex":{"authenticated":false,"connectedAt":"2026-12-01T08:30:00Z","ownership":"adopted"},"later":{"x":[1,2]}})";
// The two flags differ so that one file gives two different states before the hand-over: sign-in
// required for claude, connected for codex.
const QByteArray kBothManaged = R"({"claude":{"authenticated":false,"connectedAt":"2026-12-17T12:00:00Z","ownership":"managed"},)"
                                R"("codex":{"authenticated":true,"connectedAt":"2026-12-17T12:00:00Z","ownership":"managed"}})";

// A file that cannot be opened gives a marker instead of empty bytes, so a failed comparison tells
// a missing file from an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The driver answers through timers, so the event loop must turn here before the completion can
// arrive.
void handOver(ApolloIntegrationStore& store)
{
    bool done = false;
    store.migrateToGateway([&] { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }));
}

} // namespace

// Each case takes a record through the whole path: the file on disk, the states right after
// loading, the hand-over, then the calls, the new states and the file as saved. With both entries
// managed and "logout codex" failing, "remove codex" still follows, both engines end as not
// configured and the file becomes {}.
TEST(ApolloIntegrationStore, TheHandOverRemovesOnlyTheAppsOwnEntries)
{
    // The state shows this fixed text, not the driver's own error: in the last case the driver
    // reports a time-out.
    const QString removalFailed = QStringLiteral("Apollo is connected through Quorvantel, but an old managed engine entry could not be removed.");
    const auto commandFailed = ApolloIntegrationError::commandFailed(QStringLiteral("no"));
    const struct {
        const char* name;
        QByteArray file; // empty: no file
        QMap<QString, ApolloIntegrationError> failures;
        ApolloEngineConnection claudeBefore, codexBefore;
        // The order counts: claude before codex, and for each engine the logout before the
        // removal.
        QStringList calls;
        ApolloEngineConnection claudeAfter, codexAfter;
        // The exact bytes of the file afterwards. It is {} even where no file existed, so the
        // hand-over saves when there is nothing to remove.
        QByteArray written;
    } cases[] = {
        {"no file", {}, {}, ApolloEngineConnection::checking(), ApolloEngineConnection::checking(), {},
         ApolloEngineConnection::checking(), ApolloEngineConnection::checking(), "{}"},
        {"an adopted entry stays", kAdoptedCodex, {}, ApolloEngineConnection::checking(), ApolloEngineConnection::signInRequired(Ownership::adopted), {},
         ApolloEngineConnection::checking(), ApolloEngineConnection::signInRequired(Ownership::adopted), kAdoptedCodex},
        {"a managed entry is removed", kManagedClaude, {}, ApolloEngineConnection::connected(Ownership::managed), ApolloEngineConnection::checking(),
         {"logout claude", "remove claude"}, ApolloEngineConnection::notConfigured(), ApolloEngineConnection::checking(), "{}"},
        {"a failed logout does not matter", kBothManaged, {{"logout codex", commandFailed}},
         ApolloEngineConnection::signInRequired(Ownership::managed), ApolloEngineConnection::connected(Ownership::managed),
         {"logout claude", "remove claude", "logout codex", "remove codex"}, ApolloEngineConnection::notConfigured(),
         ApolloEngineConnection::notConfigured(), "{}"},
        {"a failed removal keeps the entry", kManagedClaude, {{"remove claude", ApolloIntegrationError::timedOut()}},
         ApolloEngineConnection::connected(Ownership::managed), ApolloEngineConnection::checking(), {"logout claude", "remove claude"},
         ApolloEngineConnection::failed(removalFailed), ApolloEngineConnection::checking(), kManagedClaude},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // This folder is only made when the case has a file. Without one, the store has to create
        // it before it can save.
        const QString folder = root.filePath("data");
        if (!c.file.isEmpty()) {
            QDir().mkpath(folder);
            QFile file(QDir(folder).filePath(ApolloIntegrationStore::kFileName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The bytes reach the disk when the file object closes at the end of this block, which
            // must come before the store is built.
            file.write(c.file);
        }
        auto driver = std::make_shared<ScriptedDriver>();
        driver->failures = c.failures;
        ApolloIntegrationStore store(folder, driver);
        // Nothing runs the event loop between construction and these checks, so the recorded
        // states have to be there at once.
        EXPECT_EQ(store.state(CodingAgent::claude), c.claudeBefore);
        EXPECT_EQ(store.state(CodingAgent::codex), c.codexBefore);
        handOver(store);
        EXPECT_EQ(driver->calls, c.calls);
        EXPECT_EQ(store.state(CodingAgent::claude), c.claudeAfter);
        EXPECT_EQ(store.state(CodingAgent::codex), c.codexAfter);
        EXPECT_EQ(readAll(store.filePath()), c.written);
        // Only the owner may read and write. Qt reports the rights of the current user next to
        // those of the owner, so mode 0600 shows as four flags. The file made above had default
        // rights, so the save has to narrow them.
        EXPECT_EQ(QFileInfo(store.filePath()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}

TEST(ApolloIntegrationStore, AnUnreadableFileIsSetAsideAndAnUnwritableFolderShows)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(ApolloIntegrationStore::kFileName);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The codex entry is complete and would load by itself. It is there to show that one bad
        // neighbour discards it too.
        file.write(R"({"claude":{"authenticated":true,"ownership":"managed"},"codex":{"authenticated":true,"connectedAt":"2026-12-17T12:00:00Z","ownership":"managed"}})");
    }
    auto driver = std::make_shared<ScriptedDriver>();
    ApolloIntegrationStore store(folder.path(), driver);
    EXPECT_TRUE(store.metadata().isEmpty()) << "one entry without connectedAt makes the whole file unreadable";
    EXPECT_EQ(store.state(CodingAgent::codex), ApolloEngineConnection::checking());
    handOver(store);
    // With no entry loaded the store knows of nothing it manages, so it must not touch either
    // engine.
    EXPECT_TRUE(driver->calls.isEmpty());
    EXPECT_EQ(readAll(path), "{}");
    // The end of the name is left open; the test only fixes how it begins and that there is
    // exactly one such file.
    const QStringList kept = QDir(folder.path()).entryList({QStringLiteral("apollo_connections.corrupt-*")}, QDir::Files);
    EXPECT_EQ(kept.size(), 1) << "the unreadable file was set aside before the save";

    // The file cannot be written (its folder has become a file): the managed entries that
    // remain say so.
    QTemporaryDir root;
    const QString lockedFolder = root.filePath("data");
    QDir().mkpath(lockedFolder);
    {
        QFile file(QDir(lockedFolder).filePath(ApolloIntegrationStore::kFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBothManaged);
    }
    auto failing = std::make_shared<ScriptedDriver>();
    // Claude's removal succeeds and codex's fails, so exactly one managed entry is left to carry
    // the save error.
    failing->failures.insert("remove codex", ApolloIntegrationError::commandFailed("no"));
    // The store must load the record while the folder still exists; only then is the folder taken
    // away.
    ApolloIntegrationStore stuck(lockedFolder, failing);
    ASSERT_TRUE(QDir(lockedFolder).removeRecursively());
    {
        // A plain file in the folder's place blocks the save even for root, which permission bits
        // would not.
        QFile blocker(lockedFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    handOver(stuck);
    EXPECT_EQ(stuck.state(CodingAgent::claude), ApolloEngineConnection::notConfigured());
    // Both the removal and the save failed for codex, and the save error is the one shown.
    // Claude's entry is gone, so it has nowhere to show it.
    EXPECT_EQ(stuck.state(CodingAgent::codex), ApolloEngineConnection::failed(QStringLiteral("Apollo migration state could not be saved.")));
    EXPECT_FALSE(stuck.save().has_value());
}
