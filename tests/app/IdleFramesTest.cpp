/*
 * Launches the built app once per case, with preferences and session files prepared in a temporary
 * root, and counts the "frame swapped" lines on its standard error. AppLeftAlone prepares the
 * files and starts the process in its constructor; the test then calls started, settle and
 * framesDuring in that order, because each builds on the process and log the one before left
 * behind. The pane functions supply the session's records and write the files those panes open.
 * The destructor stops the app, also when an assertion ends the test early.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <functional>

#include <gtest/gtest.h>

// The real app, left alone in each work mode and with each kind of pane restored, draws no
// frame once its carets have come to rest: every frame it swaps is logged on the render
// category, and three seconds of the log after the rest must hold none.
namespace {

// Upper case with hyphens and no braces, the same form that JSONCodec<QUuid> is tested to write.
QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Makes the parent folders first, because opening a QFile for writing does not create them.
// Returns false when the file cannot be opened or nothing is written.
bool writeJson(const QString& path, const QJsonDocument& document)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(document.toJson()) > 0;
}

// A pane record for the session file, given its kind and what its payload adds to the id
// and workspace.
struct Pane {
    QString kind;
    QJsonObject payload;
};

struct IdleCase {
    const char* name;
    const char* workMode;
    bool workspace;                        // a workspace folder is added and selected
    // When left empty, the constructor writes no session file, so the app has no panes to restore.
    std::function<QList<Pane>(const QString& folder)> panes; // one tab of them, side by side
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppLeftAlone {
public:
    // Everything the app is to find at launch, files and environment alike, has to be in place
    // before m_app.start() at the end.
    explicit AppLeftAlone(const IdleCase& c)
    {
        // This one string serves as the selected workspace, the path in workspaces.json, and the
        // workspace id of the tab and of each pane. They have to stay identical for the session to
        // belong to the selected workspace.
        const QString folder = m_root.filePath(QStringLiteral("work"));
        QDir().mkpath(folder);
        // Both folders lie below the XDG_CONFIG_HOME and XDG_DATA_HOME passed to the app further
        // down, which keeps the test's files apart from the user's own.
        const QString config = m_root.filePath(QStringLiteral("config/QuorvantelOne-Dev"));
        const QString data = m_root.filePath(QStringLiteral("data/QuorvantelOne-Dev"));
        QJsonObject preferences{{QStringLiteral("qvone.workMode"), QString::fromLatin1(c.workMode)}};
        if (c.workspace) {
            preferences.insert(QStringLiteral("qvone.selectedWorkspace"), folder);
            writeJson(data + QStringLiteral("/workspaces.json"),
                      QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("addedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                                           {QStringLiteral("icon"), QStringLiteral("folder")},
                                                           {QStringLiteral("lastOpenedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                                           {QStringLiteral("path"), folder}}}));
        }
        writeJson(config + QStringLiteral("/preferences.json"), QJsonDocument(preferences));
        // Besides returning records, these functions may write files into `folder`, so the folder
        // must exist by now and the app must not be running yet.
        const QList<Pane> panes = c.panes ? c.panes(folder) : QList<Pane>{};
        if (!panes.isEmpty())
            writeJson(data + QStringLiteral("/session.json"), QJsonDocument(session(folder, panes)));

        // Starts from the caller's environment, so DISPLAY and the like reach the app unless
        // replaced here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVONE_FLAVOR"), QStringLiteral("dev"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
        QDir().mkpath(m_root.filePath(QStringLiteral("run")));
        // The XDG base directory rules ask for a runtime folder that its owner alone can use,
        // which is mode 0700.
        QFile::setPermissions(m_root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // On a display, the way a user's window draws; without one, off screen.
        if (env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Switches on debug output for the render category. The frame lines are counted from that
        // output, and the test's final everFramed check guards against a log that stays silent.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ai.quorvantel.one.render.debug=true"));
        m_app.setProcessEnvironment(env);
        m_app.setWorkingDirectory(folder);
        m_app.start(qv::test::binDir() + QStringLiteral("/quorvantel-one"), {});
        // Runs from launch, so the limits in settle include the time spent in started().
        m_clock.start();
    }

    // Asks the app to quit and gives it up to 20 s before killing it. The last wait collects a
    // killed process before the members, and with them its folders, are destroyed.
    ~AppLeftAlone()
    {
        m_app.terminate();
        if (!m_app.waitForFinished(20000))
            m_app.kill();
        m_app.waitForFinished(5000);
    }

    bool started() { return m_app.waitForStarted(10000); }

    // Reads the log for `ms`; the frames it swapped meanwhile.
    int framesDuring(int ms)
    {
        QElapsedTimer span;
        span.start();
        int frames = 0;
        // Also ends when the app exits, so a result of 0 can mean a dead process; callers have to
        // check running() as well.
        while (span.elapsed() < ms && m_app.state() == QProcess::Running) {
            // The clock may move on after the loop test: with ms = 2000 and 2001 elapsed the
            // difference is -1, which QProcess takes as "no timeout". The lower bound of 1 keeps
            // the wait finite.
            m_app.waitForReadyRead(int(std::max<qint64>(1, ms - span.elapsed())));
            const QByteArray more = m_app.readAllStandardError();
            frames += int(more.count("frame swapped"));
            m_log += more;
        }
        return frames;
    }

    // Waits out the carets' rest after launch, then for two seconds without frames (a loaded
    // machine may still be drawing what it restored, and the first launch of a run finishes
    // loading its stores late); false if none come in 40 s.
    bool settle()
    {
        // Seven seconds counted from launch, not from this call: if 2 s have already passed, it
        // reads for 5 more. Frames seen here are part of the start and are not judged, though they
        // do enter m_log.
        framesDuring(int(std::max<qint64>(0, 7000 - m_clock.elapsed())));
        // 47 s is the 7 s above plus 40 s of trying. A stretch begun just before the limit still
        // runs its full two seconds.
        while (m_clock.elapsed() < 47000 && m_app.state() == QProcess::Running)
            if (framesDuring(2000) == 0)
                return true;
        return false;
    }

    bool running() const { return m_app.state() == QProcess::Running; }
    // Counts over the whole log since launch, including the frames that settle let pass.
    int everFramed() const { return int(m_log.count("frame swapped")); }
    // Just the last 4000 bytes, so a failure message shows the end of a long log.
    std::string log() const { return m_log.right(4000).toStdString(); }

private:
    // Builds a session with a single tab. Each pane gives a record and a layout leaf, tied
    // together by the pane's id in `paneID`; the leaf has a separate id of its own. `panes` must
    // not be empty, because the first leaf supplies the focused pane; the constructor checks this
    // before calling.
    static QJsonObject session(const QString& folder, const QList<Pane>& panes)
    {
        QJsonArray records;
        QJsonArray leaves;
        for (const Pane& pane : panes) {
            const QString id = newID();
            QJsonObject payload = pane.payload;
            payload.insert(QStringLiteral("id"), id);
            payload.insert(QStringLiteral("workspaceID"), folder);
            records.append(QJsonObject{{QStringLiteral("kind"), pane.kind}, {QStringLiteral("payload"), payload}});
            leaves.append(QJsonObject{{QStringLiteral("id"), newID()}, {QStringLiteral("kind"), QStringLiteral("leaf")},
                                      {QStringLiteral("paneID"), id}});
        }
        QJsonArray sizes;
        // Equal shares that add up to 1: four panes get 0.25 each.
        for (qsizetype i = 0; i < leaves.size(); ++i)
            sizes.append(1.0 / double(leaves.size()));
        // A lone leaf is itself the root; a split node is made only for two or more.
        const QJsonObject root = leaves.size() == 1
            ? leaves.first().toObject()
            : QJsonObject{{QStringLiteral("axis"), QStringLiteral("vertical")}, {QStringLiteral("children"), leaves},
                          {QStringLiteral("id"), newID()}, {QStringLiteral("kind"), QStringLiteral("split")},
                          {QStringLiteral("sizes"), sizes}};
        const QString tab = newID();
        return QJsonObject{
            {QStringLiteral("activeTabByWorkspace"), QJsonObject{{folder, tab}}},
            {QStringLiteral("panes"), records},
            {QStringLiteral("savedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
            {QStringLiteral("schemaVersion"), 1},
            {QStringLiteral("tabs"), QJsonArray{QJsonObject{{QStringLiteral("focusedPaneID"),
                                                             leaves.first().toObject().value(QStringLiteral("paneID"))},
                                                            {QStringLiteral("id"), tab},
                                                            {QStringLiteral("root"), root},
                                                            {QStringLiteral("workspaceID"), folder}}}},
        };
    }

    // Declared before m_app, so it is destroyed after it and the folder outlives the process
    // object.
    QTemporaryDir m_root;
    QProcess m_app;
    QElapsedTimer m_clock;
    QByteArray m_log;
};

QList<Pane> terminalPane(const QString& folder)
{
    return {{QStringLiteral("terminal"),
             QJsonObject{{QStringLiteral("agent"), QStringLiteral("shell")}, {QStringLiteral("currentDirectory"), folder}}}};
}

// Writes the file by its full path, but the payload names it relative to the workspace folder. The
// QFile closes on return, so the text is on disk before the app starts.
QList<Pane> filesPane(const QString& folder)
{
    QFile text(folder + QStringLiteral("/notes.txt"));
    if (text.open(QIODevice::WriteOnly))
        for (int i = 0; i < 5000; ++i)
            text.write(QByteArray("line ") + QByteArray::number(i) + " of a file left open in the files pane\n");
    return {{QStringLiteral("files"),
             QJsonObject{{QStringLiteral("expandedPaths"), QJsonArray{}},
                         {QStringLiteral("openDocumentPaths"), QJsonArray{QStringLiteral("notes.txt")}},
                         {QStringLiteral("selectedDocumentPath"), QStringLiteral("notes.txt")}}}};
}

// Opens the page through a file URL, so no server or network is needed. The page has no script or
// animation that could ask for frames.
QList<Pane> browserPane(const QString& folder)
{
    QFile page(folder + QStringLiteral("/page.html"));
    if (page.open(QIODevice::WriteOnly))
        page.write("<!doctype html><title>Static</title><p>A page that never changes.</p>");
    return {{QStringLiteral("browser"),
             QJsonObject{{QStringLiteral("url"), QUrl::fromLocalFile(page.fileName()).toString()}}}};
}

// The folder goes unused because session() adds the workspace id to every payload. The chat is
// idle and has no items.
QList<Pane> threadPane(const QString&)
{
    // A chat in a pane with its composer focused: its caret rests like the terminal's.
    return {{QStringLiteral("thread"),
             QJsonObject{{QStringLiteral("draft"), QString()},
                         {QStringLiteral("thread"),
                          QJsonObject{{QStringLiteral("createdAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                      {QStringLiteral("id"), newID()},
                                      {QStringLiteral("items"), QJsonArray{}},
                                      {QStringLiteral("mode"), QStringLiteral("acceptEdits")},
                                      {QStringLiteral("places"), QJsonArray{}},
                                      {QStringLiteral("plan"), false},
                                      {QStringLiteral("provider"), QStringLiteral("claude")},
                                      {QStringLiteral("providerOptions"), QJsonArray{}},
                                      {QStringLiteral("status"), QStringLiteral("idle")},
                                      {QStringLiteral("title"), QStringLiteral("New chat")},
                                      {QStringLiteral("updatedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                      {QStringLiteral("usage"), QJsonObject{{QStringLiteral("costUsd"), 0},
                                                                            {QStringLiteral("inputTokens"), 0},
                                                                            {QStringLiteral("outputTokens"), 0}}}}}}}};
}

// Each IdleCase becomes a test of its own, with a fresh temporary root and a fresh launch.
class IdleFrames : public testing::TestWithParam<IdleCase> {};

TEST_P(IdleFrames, AWindowLeftAloneSwapsNoFrame)
{
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
    // An instrumented app takes several times as long to settle what it restored, so quiet
    // stretches say nothing of a window left alone; the uninstrumented suite counts them.
    GTEST_SKIP() << "frame counts of an instrumented app are not those of the app";
#endif
    AppLeftAlone app(GetParam());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.settle()) << "never a second without frames\n" << app.log();
    // A new stretch of three seconds, on top of the two quiet ones that ended settle.
    EXPECT_EQ(app.framesDuring(3000), 0) << app.log();
    // An app that has exited swaps no frames either, so the zero above counts only if the process
    // is still alive.
    ASSERT_TRUE(app.running()) << app.log();
    EXPECT_GT(app.everFramed(), 0) << "the window drew nothing at all: the frame log is off\n" << app.log();
}

INSTANTIATE_TEST_SUITE_P(
    App, IdleFrames,
    testing::Values(IdleCase{"AgentMode", "agent", false, {}}, IdleCase{"ChatMode", "chat", false, {}},
                    IdleCase{"CodeModeEmptyLauncher", "code", true, {}},
                    IdleCase{"TerminalAtAPrompt", "code", true, terminalPane},
                    IdleCase{"FilesPaneWithAFile", "code", true, filesPane},
                    IdleCase{"BrowserOnAStaticPage", "code", true, browserPane},
                    IdleCase{"ThreadPane", "code", true, threadPane},
                    IdleCase{"AllFourSideBySide", "code", true,
                             [](const QString& folder) {
                                 // Joins the four lists into one tab, which session() lays out as
                                 // a split with four equal shares. The two file writers use
                                 // different names, so they can share the folder.
                                 return terminalPane(folder) + filesPane(folder) + browserPane(folder) + threadPane(folder);
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
