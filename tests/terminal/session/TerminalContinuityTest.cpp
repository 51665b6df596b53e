/*
 * Checks what lets a terminal pane pick up where it left off: the stored record of an agent's
 * conversation, the choice between resuming and starting anew, the search for transcripts on disk,
 * and the stored font size. A record names a tool and a conversation id; the decision turns it
 * into a launch, and the transcript search tells whether that conversation can still be resumed.
 * The search tests lay out real files and links under a temporary home and ask both the single
 * lookups and the prebuilt index.
 */
#include "base/Preferences.h"
#include "terminal/session/AgentResumeTranscripts.h"
#include "terminal/session/LaunchContinuityDecision.h"
#include "terminal/session/TerminalFontSize.h"

#include "terminal/TerminalTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

const QUuid kID = QUuid::fromString(QStringLiteral("0b6f1d3c-5a7e-4e0e-9d41-2f3c8a9b7e10"));
const QUuid kOther = QUuid::fromString(QStringLiteral("7d0e4c2a-1111-4b5b-8c8c-000000000001"));

QString lower(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }
QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Creates an empty file along with its parent folders; these tests depend on names and places, not
// on contents. A failed ASSERT_TRUE returns from this helper alone, and the calling test goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(TerminalContinuityStoredForm, RoundTripsAndRejectsWhatItCannotLaunch)
{
    const TerminalContinuity c{CodingAgent::codex, kID};
    const QJsonObject o = c.toJSON().toObject();
    EXPECT_EQ(o.value("provider").toString(), "codex");
    // Ids are written in upper case but read in either case, as the lower-case record below shows.
    EXPECT_EQ(o.value("nativeSessionID").toString(), upper(kID));
    EXPECT_EQ(TerminalContinuity::fromJSON(o).value(), c);

    const auto read = [](const char* json) {
        return TerminalContinuity::fromJSON(QJsonDocument::fromJson(json).object());
    };
    EXPECT_EQ(read(R"({"provider":"claude","nativeSessionID":"0b6f1d3c-5a7e-4e0e-9d41-2f3c8a9b7e10"})").value(),
        (TerminalContinuity{CodingAgent::claude, kID}));
    // An unknown tool is not read as Claude Code: the record cannot be launched at all.
    const auto unknown = read(R"({"provider":"newtool","nativeSessionID":"0b6f1d3c-5a7e-4e0e-9d41-2f3c8a9b7e10"})");
    ASSERT_FALSE(unknown);
    // The error names the offending field, so a caller can tell a bad tool from a bad id.
    EXPECT_EQ(unknown.error().path, "provider");
    // Each of these must fail as a whole instead of falling back to a default: a missing field, a
    // malformed id, a tool name in the wrong case, and values of the wrong type.
    for (const char* bad : {R"({"nativeSessionID":"0b6f1d3c-5a7e-4e0e-9d41-2f3c8a9b7e10"})",
             R"({"provider":"claude"})", R"({"provider":"claude","nativeSessionID":"not-a-uuid"})",
             R"({"provider":"Claude","nativeSessionID":"0b6f1d3c-5a7e-4e0e-9d41-2f3c8a9b7e10"})",
             R"({"provider":7,"nativeSessionID":"0b6f1d3c-5a7e-4e0e-9d41-2f3c8a9b7e10"})",
             R"({"provider":"claude","nativeSessionID":null})"})
        EXPECT_FALSE(read(bad)) << bad;
}

TEST(LaunchContinuityDecision, ResumesOnlyTheOwnAgentsConversation)
{
    // A fixed id in place of a random one, so a newly assigned conversation can be compared
    // exactly.
    const auto fresh = [] { return kOther; };
    const TerminalContinuity claude{CodingAgent::claude, kID};
    const TerminalContinuity codex{CodingAgent::codex, kID};
    using D = LaunchContinuityDecision;
    EXPECT_EQ(D::decide(CodingAgent::claude, claude, fresh), (D{claude, LaunchContinuity::resuming(kID)}));
    EXPECT_EQ(D::decide(CodingAgent::codex, codex, fresh), (D{codex, LaunchContinuity::resuming(kID)}));
    // A Codex pane whose record names Claude Code starts without continuity.
    EXPECT_EQ(D::decide(CodingAgent::codex, claude, fresh), D{});
    // A Claude pane with no usable pending resume starts a conversation under a new id.
    const D assigned{TerminalContinuity{CodingAgent::claude, kOther}, LaunchContinuity::assigning(kOther)};
    EXPECT_EQ(D::decide(CodingAgent::claude, codex, fresh), assigned);
    EXPECT_EQ(D::decide(CodingAgent::claude, std::nullopt, fresh), assigned);
    // The record matches its own pane, yet this tool gets no continuity: neither a resume nor a
    // new id.
    EXPECT_EQ(D::decide(CodingAgent::gemini, TerminalContinuity{CodingAgent::gemini, kID}, fresh), D{});
    EXPECT_EQ(D::decide(CodingAgent::shell, std::nullopt, fresh), D{});
}

class AgentResumeTranscriptsTest : public testing::Test {
protected:
    // Must stay above transcripts, whose initializer reads the path of this folder.
    QTemporaryDir home;
    AgentResumeTranscripts transcripts = AgentResumeTranscripts::forHome(home.path());
    QString claude(const QString& rest) { return home.filePath(".claude/projects/" + rest); }
    QString codex(const QString& rest) { return home.filePath(".codex/sessions/" + rest); }

    // Both the single checks and the one index a restore builds must agree.
    void expectBoth(const TerminalContinuity& c, bool expected)
    {
        const bool single = c.provider == CodingAgent::claude ? transcripts.hasClaudeTranscript(c.nativeSessionID)
                                                              : transcripts.hasCodexTranscript(c.nativeSessionID);
        EXPECT_EQ(single, expected) << c.provider.rawValue().toStdString();
        // The index is built anew on each call, so files touched since the last check are taken
        // into account.
        EXPECT_EQ(transcripts.index().canResume(c), expected) << c.provider.rawValue().toStdString();
    }
};

TEST_F(AgentResumeTranscriptsTest, MissingFoldersAnswerFalse)
{
    expectBoth({CodingAgent::claude, kID}, false);
    expectBoth({CodingAgent::codex, kID}, false);
    EXPECT_TRUE(transcripts.index().claude.isEmpty());
}

// The files pile up within the test. Every misplaced or misnamed one must leave the answer false,
// so the change to true can come only from the last file.
TEST_F(AgentResumeTranscriptsTest, ClaudeLooksExactlyOneLevelDown)
{
    touch(claude("-home-me-app/sub/" + lower(kID) + ".jsonl"));
    expectBoth({CodingAgent::claude, kID}, false);
    touch(claude(upper(kID) + ".jsonl")); // directly in the projects folder: not a project
    touch(claude("-home-me-web/" + upper(kID) + ".jsonl")); // Claude Code writes lower case
    expectBoth({CodingAgent::claude, kID}, false);
    touch(claude(".hidden/" + lower(kID) + ".jsonl"));
    expectBoth({CodingAgent::claude, kID}, false);
    touch(claude("-home-me-web/" + lower(kID) + ".jsonl"));
    expectBoth({CodingAgent::claude, kID}, true);
    expectBoth({CodingAgent::claude, kOther}, false);
    // Only Claude Code and Codex ever resume.
    EXPECT_FALSE(transcripts.index().canResume({CodingAgent::gemini, kID}));
}

// The id may sit at any depth, but it needs a hyphen before it, and hidden folders are passed
// over. Unlike the Claude lookup, upper case is accepted in both the id and the extension.
TEST_F(AgentResumeTranscriptsTest, CodexLooksAtAnyDepthForHyphenAndID)
{
    touch(codex("2025/01/02/" + lower(kID) + ".jsonl")); // no hyphen before the id
    expectBoth({CodingAgent::codex, kID}, false);
    touch(codex(".old/2025/rollout-" + lower(kID) + ".jsonl")); // hidden folders are skipped
    expectBoth({CodingAgent::codex, kID}, false);
    touch(codex("2025/01/02/deep/er/rollout-2025-01-02T10-00-00-" + upper(kID) + ".JSONL"));
    expectBoth({CodingAgent::codex, kID}, true);
    expectBoth({CodingAgent::codex, kOther}, false);
    // A Claude id is not a Codex one.
    EXPECT_FALSE(transcripts.index().canResume({CodingAgent::claude, kID}));
}

TEST_F(AgentResumeTranscriptsTest, SymlinkLoopsAndLinkedFoldersAreNotWalked)
{
    QDir().mkpath(codex("2025/a"));
    // symlink() takes the target first and the link second. This link leads back to its own
    // grandparent, so a walk that followed it would go round in circles.
    ASSERT_EQ(symlink(codex("2025").toUtf8().constData(), codex("2025/a/loop").toUtf8().constData()), 0);
    const QString outside = home.filePath("elsewhere");
    touch(outside + "/rollout-" + lower(kOther) + ".jsonl");
    // The transcript for kOther can be reached from the sessions folder only through this link, so
    // finding it would prove that the link was followed.
    ASSERT_EQ(symlink(outside.toUtf8().constData(), codex("linked").toUtf8().constData()), 0);
    // A real file beside the loop shows that the walk still finishes and finds what lies in
    // ordinary folders.
    touch(codex("2025/a/rollout-" + lower(kID) + ".jsonl"));
    expectBoth({CodingAgent::codex, kID}, true);
    expectBoth({CodingAgent::codex, kOther}, false);
}

TEST_F(AgentResumeTranscriptsTest, RestoreBuildsTheIndexOffTheMainThread)
{
    touch(claude("-p/" + lower(kID) + ".jsonl"));
    touch(codex("x/rollout-" + lower(kOther) + ".jsonl"));
    QObject context;
    std::optional<AgentResumeIndex> index;
    Qt::HANDLE deliveredOn = nullptr;
    // The callback writes to locals by reference, so the test has to wait for it before they go
    // out of scope.
    transcripts.indexInBackground(&context, [&](AgentResumeIndex i) {
        index = std::move(i);
        deliveredOn = QThread::currentThreadId();
    });
    EXPECT_FALSE(index.has_value()); // never answered inline
    ASSERT_TRUE(qv::test::waitFor([&] { return index.has_value(); }));
    // The result arrives on the thread that asked for it, so the callback can use that thread's
    // objects without locking.
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    EXPECT_TRUE(index->canResume({CodingAgent::claude, kID}));
    EXPECT_TRUE(index->canResume({CodingAgent::codex, kOther}));

    // A store gone before the walk ends hears nothing.
    bool called = false;
    {
        // Destroyed at the end of this block, possibly while the walk is still running; the
        // callback is tied to its lifetime.
        QObject gone;
        transcripts.indexInBackground(&gone, [&](AgentResumeIndex) { called = true; });
    }
    // Gives the walk time to end, and then lets the event loop deliver anything it queued. Without
    // both steps the check below could pass merely because it came too early.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(StoredTerminalFontSize, ClampsNumbersAndIgnoresText)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    EXPECT_EQ(storedTerminalFontSize(prefs), 13);
    // Sizes outside 10 to 22 move to the nearer limit. 14.5 comes back unchanged, because reading
    // does not round as stepping does.
    const std::pair<double, double> cases[] = {{8, 10}, {30, 22}, {14.5, 14.5}, {10, 10}, {22, 22}};
    for (const auto& [stored, read] : cases) {
        prefs.setNumber(kTerminalFontSizeKey, stored);
        EXPECT_EQ(storedTerminalFontSize(prefs), read) << stored;
    }
    // A number written as text is not converted: the answer is the default 13, not 16.
    prefs.setText(kTerminalFontSizeKey, "16");
    EXPECT_EQ(storedTerminalFontSize(prefs), 13);
    // Nor does true count as 1, which would have been raised to the lower limit of 10.
    prefs.setBool(kTerminalFontSizeKey, true);
    EXPECT_EQ(storedTerminalFontSize(prefs), 13);
}

} // namespace
