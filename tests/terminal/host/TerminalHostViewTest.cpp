#include "support/FileFixtures.h"
#include "support/ViewHarness.h"
#include "terminal/TerminalTestSupport.h"

#include "terminal/PerformanceTerminalView.h"
#include "terminal/TerminalModeSwitchTiming.h"
#include "terminal/host/TerminalDropHostView.h"
#include "notifications/AgentRunEventBus.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/session/TerminalSession.h"
#include "terminal/host/TerminalHostView.h"
#include "ui/kit/TerminalChrome.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// A login shell that copies every byte its pane types, raw and unechoed, to a file: what a
// drop types is exactly what the pty was given.
QByteArray recordingShell(const QString& received)
{
    QString target = received;
    target.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return "#!/bin/sh\nstty raw -echo\nprintf 'READY\\n'\nexec cat >> '" + target.toUtf8() + "'\n";
}

// Two places a pane can be shown in; the second starts empty.
const char* hostScene = R"(
import QtQuick
import Qv.TerminalHost
Item {
    id: root
    width: 640; height: 400
    property TerminalSession session: null
    property bool paneVisible: true
    property bool paneFocused: false
    property real zoom: 1
    property bool firstShown: true
    property bool secondShown: false
    Loader {
        active: root.firstShown
        width: 640; height: 400
        sourceComponent: TerminalHost {
            objectName: "first"
            session: root.session; isVisible: root.paneVisible; isFocused: root.paneFocused
            contentZoom: root.zoom; fontSize: 14
        }
    }
    Loader {
        active: root.secondShown
        width: 640; height: 400
        sourceComponent: TerminalHost {
            objectName: "second"
            session: root.session; isVisible: root.paneVisible; isFocused: root.paneFocused
            contentZoom: root.zoom; fontSize: 14
        }
    }
}
)";

struct DropOutcome {
    bool highlighted = false; // the pane showed the drop highlight while the drag hovered
    bool copyOffered = false; // the drag was answered with the copy operation
    bool accepted = false;
    bool highlightAfter = false;
};

class TerminalHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        received = dir.filePath(QStringLiteral("received"));
        session = openPane(recordingShell(received));
        ASSERT_TRUE(waitFor([&] { return ready(session); })) << dump(session->terminalView()->terminal()->screen());
        ASSERT_TRUE(view.load(hostScene)) << view.errors().toStdString();
        view.root()->setProperty("session", QVariant::fromValue<QObject*>(session));
        settle();
    }

    // Lets loaders finish making and destroying hosts.
    void settle()
    {
        view.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.settle();
    }

    void TearDown() override
    {
        for (auto& pane : panes)
            pane->shutdown(true);
    }

    // A shell pane of a workspace in the temporary folder whose login shell is `script`.
    TerminalSession* openPane(const QByteArray& script)
    {
        const QString shell = dir.filePath(QStringLiteral("shell-%1").arg(panes.size()));
        writeFile(shell, script);
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [shell] { return shell; };
        services.launchCache = &launchCache;
        services.hooks = nullptr;
        Workspace workspace;
        workspace.path = dir.path();
        panes.push_back(std::make_unique<TerminalSession>(CodingAgent::shell, workspace, std::nullopt, std::nullopt, 1,
            QUuid::createUuid(), std::nullopt, std::nullopt, AgentRunEventBus::shared(), 13.0, services));
        return panes.back().get();
    }

    static bool ready(TerminalSession* pane) { return hasLine(pane->terminalView(), "READY"); }
    static bool running(TerminalSession* pane) { return pane->status().isRunning(); }

    TerminalHostView* host(const char* name) const
    {
        return qobject_cast<TerminalHostView*>(view.find(QString::fromLatin1(name)));
    }

    // A drag over the pane and a drop on it; `pane` is the session shown there (the fixture's
    // own by default).
    DropOutcome drop(QMimeData* data, TerminalSession* pane = nullptr)
    {
        if (!pane)
            pane = session;
        const QPoint at(320, 200);
        DropOutcome out;
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &enter);
        QDragMoveEvent move(at + QPoint(4, 4), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &move);
        out.highlighted = pane->isFileDropTargeted();
        out.copyOffered = move.isAccepted() && move.dropAction() == Qt::CopyAction;
        QDropEvent dropEvent(QPointF(at + QPoint(4, 4)), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &dropEvent);
        out.accepted = dropEvent.isAccepted();
        out.highlightAfter = pane->isFileDropTargeted();
        return out;
    }

    // Everything the pty was given by now: a marker typed afterwards shows that earlier
    // input has all arrived.
    QByteArray typedSoFar()
    {
        session->sendText(QStringLiteral("<end>"));
        QByteArray all;
        EXPECT_TRUE(waitFor([&] { return (all = readAll(received)).endsWith("<end>"); })) << all.constData();
        QFile::resize(received, 0);
        return all.chopped(5);
    }

    QString touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        writeFile(path, "x");
        return path;
    }

    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

    static QByteArray png()
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static bool hasLine(PerformanceTerminalView* terminal, const char* text)
    {
        return findLine(terminal->terminal()->screen(), [&](const QString& line) {
                   return line.contains(QLatin1String(text));
               }) != INT32_MIN;
    }

    static QByteArray quoted(const QString& path)
    {
        QString q = path;
        q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return (QLatin1Char('\'') + q + QLatin1Char('\'')).toUtf8();
    }

    QTemporaryDir dir;
    QString received;
    AgentLaunchCache launchCache;
    std::vector<std::unique_ptr<TerminalSession>> panes;
    TerminalSession* session = nullptr;
    ViewHarness view{QSize(640, 400)};
};

TEST_F(TerminalHostTest, DroppedFilesAreTypedAsQuotedPathsAndFocusTheTerminal)
{
    const QString quote = touch(QStringLiteral("it's here.txt"));
    const QString other = touch(QStringLiteral("b c.md"));
    PerformanceTerminalView* terminal = session->terminalView();
    ASSERT_FALSE(terminal->hasActiveFocus());

    // One file whose name holds a single quote: one word, the quote written as '\'' .
    auto one = files({quote});
    DropOutcome out = drop(one.get());
    EXPECT_TRUE(out.highlighted);
    EXPECT_TRUE(out.copyOffered);
    EXPECT_TRUE(out.accepted);
    EXPECT_FALSE(out.highlightAfter);
    EXPECT_EQ(typedSoFar(), quoted(quote) + ' ');
    EXPECT_TRUE(quoted(quote).contains("it'\\''s"));
    EXPECT_TRUE(terminal->hasActiveFocus());

    // Several files: in order, one space between, one after, no carriage return.
    auto two = files({quote, other});
    EXPECT_TRUE(drop(two.get()).accepted);
    EXPECT_EQ(typedSoFar(), quoted(quote) + ' ' + quoted(other) + ' ');
}

TEST_F(TerminalHostTest, ImagesAreStagedUnlessRealTextComesWithThemAndPlainTextIsLeftAlone)
{
    // A PNG alone is written to the private pasted-image folder and its path typed.
    QMimeData image;
    image.setData(QStringLiteral("image/png"), png());
    DropOutcome out = drop(&image);
    EXPECT_TRUE(out.highlighted);
    EXPECT_TRUE(out.accepted);
    const QByteArray typed = typedSoFar();
    ASSERT_TRUE(typed.startsWith('\'') && typed.endsWith(".png' ")) << typed.constData();
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(typed.mid(1, typed.size() - 3))));

    // With real text beside it the text wins: no highlight, no copy, nothing typed.
    QMimeData withText;
    withText.setData(QStringLiteral("image/png"), png());
    withText.setText(QStringLiteral("a caption"));
    // And plain text alone likewise.
    QMimeData text;
    text.setText(QStringLiteral("echo hi"));
    for (QMimeData* data : {&withText, &text}) {
        out = drop(data);
        EXPECT_FALSE(out.highlighted);
        EXPECT_FALSE(out.copyOffered);
        EXPECT_FALSE(out.accepted);
    }
    EXPECT_EQ(typedSoFar(), QByteArray());
}

TEST_F(TerminalHostTest, NamesWithControlCharactersAreRefusedWholeWithANotice)
{
    const QString fine = touch(QStringLiteral("fine.txt"));
    TerminalHostView* first = host("first");
    ASSERT_TRUE(first);
    struct Case {
        const char* what;
        QString name;
        QString shown;
    };
    const QList<Case> cases = {
        {"carriage return", QStringLiteral("a\rb.txt"), QStringLiteral("a\u240Db.txt")},
        {"line feed", QStringLiteral("a\nb.txt"), QStringLiteral("a\u240Ab.txt")},
        {"escape", QStringLiteral("a\x1b[2Jb.txt"), QStringLiteral("a\u241B[2Jb.txt")},
        {"interrupt", QStringLiteral("a\x03.txt"), QStringLiteral("a\u2403.txt")},
        {"delete", QStringLiteral("a\x7f.txt"), QStringLiteral("a\u2421.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = touch(c.name);
        // Alone, and after a good file in the same drop: nothing at all is typed.
        for (const QStringList& paths : {QStringList{bad}, QStringList{fine, bad}}) {
            auto data = files(paths);
            const DropOutcome out = drop(data.get());
            EXPECT_FALSE(out.accepted);
            EXPECT_FALSE(out.highlightAfter);
            EXPECT_EQ(typedSoFar(), QByteArray());
            EXPECT_TRUE(first->dropNotice().contains(c.shown)) << first->dropNotice().toStdString();
        }
    }
    view.saveShot(QStringLiteral("terminal-host-drop-refused"));

    // A control character in a folder above the file refuses it too, naming the path.
    const QString folder = dir.filePath(QStringLiteral("x\ny"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/ok.txt"), "x");
    auto nested = files({folder + QStringLiteral("/ok.txt")});
    EXPECT_FALSE(drop(nested.get()).accepted);
    EXPECT_TRUE(first->dropNotice().contains(QStringLiteral("x\u240Ay/ok.txt")));
    EXPECT_EQ(typedSoFar(), QByteArray());

    // The notice goes away by itself.
    EXPECT_TRUE(waitFor([&] { return first->dropNotice().isEmpty(); }, TerminalHostView::kNoticeMs + 3000));
}

TEST_F(TerminalHostTest, TheShellTextLimitIsSixtyFourKibibytes)
{
    // Twenty files in one deep folder; the quoted words joined by spaces (before the trailing
    // space) come to exactly `total` bytes.
    QString deep = dir.path();
    while (deep.size() < 3000)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const auto paths = [&](int total) {
        const int base = int(deep.toUtf8().size()) + 1 + 2; // separator and the two quotes
        const int names = total - 19 - 20 * base;           // bytes left for the twenty names
        QStringList out;
        for (int i = 0; i < 20; ++i) {
            const int length = names / 20 + (i < names % 20 ? 1 : 0);
            const QString name = QString::number(i).rightJustified(3, QLatin1Char('0'))
                + QString(length - 3, QLatin1Char('n'));
            out << deep + QLatin1Char('/') + name;
            writeFile(out.last(), "x");
        }
        return out;
    };
    for (const int total : {65'535, 65'536}) {
        const QStringList list = paths(total);
        auto data = files(list);
        EXPECT_TRUE(drop(data.get()).accepted) << total;
        const QByteArray typed = typedSoFar();
        EXPECT_EQ(typed.size(), total + 1) << total;
    }
    auto over = files(paths(65'537));
    EXPECT_FALSE(drop(over.get()).accepted);
    EXPECT_EQ(typedSoFar(), QByteArray());
}

TEST_F(TerminalHostTest, HiddenAndExitedPanesTakeNoDrops)
{
    const QString file = touch(QStringLiteral("f.txt"));
    auto data = files({file});

    // Hidden: no highlight, no drop; shown again, it takes drops once more.
    view.root()->setProperty("paneVisible", false);
    DropOutcome out = drop(data.get());
    EXPECT_FALSE(out.highlighted);
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(typedSoFar(), QByteArray());
    view.root()->setProperty("paneVisible", true);
    EXPECT_TRUE(drop(data.get()).accepted);
    EXPECT_EQ(typedSoFar(), quoted(file) + ' ');

    // Exited: the drop is refused and nothing is typed.
    ::kill(session->terminalView()->terminal()->process()->shellPid(), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !running(session); }));
    out = drop(data.get());
    EXPECT_TRUE(out.highlighted); // a file hovering is still shown as a file
    EXPECT_FALSE(out.accepted);
    EXPECT_FALSE(out.highlightAfter);
}

TEST_F(TerminalHostTest, ASecondHostTakesTheViewAndTheFirstOneGoingLeavesItShown)
{
    PerformanceTerminalView* terminal = session->terminalView();
    TerminalHostView* first = host("first");
    ASSERT_TRUE(first);
    EXPECT_EQ(terminal->parentItem(), first->container());
    EXPECT_TRUE(terminal->presentationRequested());
    EXPECT_EQ(terminal->size(), QSizeF(640, 400));
    terminal->terminal()->feed(QByteArrayLiteral("scrollback line\r\n"));
    ASSERT_TRUE(hasLine(terminal, "scrollback line"))
        << dump(terminal->terminal()->screen());

    view.root()->setProperty("secondShown", true);
    settle();
    TerminalHostView* second = host("second");
    ASSERT_TRUE(second);
    EXPECT_EQ(terminal->parentItem(), second->container());
    EXPECT_TRUE(hasLine(terminal, "scrollback line"))
        << dump(terminal->terminal()->screen());

    // The old host goes after the new one took the view: the view stays shown.
    view.root()->setProperty("firstShown", false);
    settle();
    EXPECT_EQ(terminal->parentItem(), second->container());
    EXPECT_TRUE(terminal->presentationRequested());
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_FALSE(terminal->presentationSuspended());

    // The host that still holds it going hides and suspends it; the session keeps it.
    view.root()->setProperty("secondShown", false);
    settle();
    EXPECT_FALSE(terminal->presentationRequested());
    EXPECT_TRUE(terminal->presentationSuspended());
    EXPECT_EQ(session->terminalView(), terminal);
    EXPECT_FALSE(session->isFileDropTargeted());
}

TEST_F(TerminalHostTest, FocusIsRequestedOncePerChangeToFocused)
{
    TerminalHostView* first = host("first");
    PerformanceTerminalView* terminal = session->terminalView();
    EXPECT_EQ(first->focusRequests(), 0);
    view.root()->setProperty("paneFocused", true);
    EXPECT_EQ(first->focusRequests(), 1);
    EXPECT_FALSE(terminal->hasActiveFocus()); // a turn of the event loop later
    settle();
    EXPECT_TRUE(terminal->hasActiveFocus());

    // Updates that keep it focused do not take the focus back.
    view.root()->setProperty("zoom", 1.5);
    view.root()->setProperty("paneVisible", false);
    view.root()->setProperty("paneVisible", true);
    EXPECT_EQ(first->focusRequests(), 1);

    view.root()->setProperty("paneFocused", false);
    view.root()->setProperty("paneFocused", true);
    EXPECT_EQ(first->focusRequests(), 2);

    // A new host of a focused pane takes the keyboard once.
    view.root()->setProperty("secondShown", true);
    settle();
    EXPECT_EQ(host("second")->focusRequests(), 1);

    // A request that finds the pane hidden by the time it runs does nothing.
    terminal->setFocus(false);
    view.root()->setProperty("paneFocused", false);
    view.root()->setProperty("paneFocused", true);
    view.root()->setProperty("paneVisible", false);
    settle();
    EXPECT_FALSE(terminal->hasActiveFocus());
}

TEST_F(TerminalHostTest, ZoomIsClampedAndDrawnAtThePixelRatioTimesTheZoom)
{
    PerformanceTerminalView* terminal = session->terminalView();
    const qreal dpr = view.window()->effectiveDevicePixelRatio();
    const QList<std::pair<double, double>> cases = {{0.5, 0.6}, {0.6, 0.6}, {1.25, 1.25}, {2.0, 2.0}, {3.0, 2.0}};
    for (const auto& [asked, applied] : cases) {
        view.root()->setProperty("zoom", asked);
        EXPECT_DOUBLE_EQ(terminal->contentZoom(), applied) << asked;
        EXPECT_DOUBLE_EQ(terminal->scaleOverride(), dpr * applied) << asked;
    }
    // An unchanged zoom leaves the drawing scale alone.
    terminal->setScaleOverride(7);
    view.root()->setProperty("zoom", 2.5); // still 2.0 once clamped
    EXPECT_EQ(terminal->scaleOverride(), 7);
    EXPECT_EQ(session->appliedFontSize(), 14);
}

class RecordingTiming final : public TerminalModeSwitchTiming {
public:
    bool tracing() const override { return active; }
    void note(const QString& name, double ms) override { notes.append({name, ms}); }
    bool active = false;
    QList<std::pair<QString, double>> notes;
};

TEST_F(TerminalHostTest, ShowingAndHidingAreTimedOnlyWhileAModeSwitchIsTraced)
{
    RecordingTiming timing;
    TerminalModeSwitchTiming::install(&timing);
    view.root()->setProperty("paneVisible", false);
    view.root()->setProperty("paneVisible", true);
    EXPECT_TRUE(timing.notes.isEmpty());

    timing.active = true;
    view.root()->setProperty("paneVisible", false);
    view.root()->setProperty("paneVisible", true);
    TerminalModeSwitchTiming::install(nullptr);
    ASSERT_EQ(timing.notes.size(), 2);
    EXPECT_EQ(timing.notes[0].first, QStringLiteral("terminal.hide"));
    EXPECT_EQ(timing.notes[1].first, QStringLiteral("terminal.arm"));
    EXPECT_GE(timing.notes[0].second, 0);
    EXPECT_LT(timing.notes[1].second, 1000);
    EXPECT_TRUE(session->metalArmed()); // armed once shown in a window
}

TEST_F(TerminalHostTest, AnInteractiveShellReadsEveryDroppedNameBackExactly)
{
    // A real bash behind a second pane: the dropped words become printf's arguments.
    const QString out = dir.filePath(QStringLiteral("argv"));
    TerminalSession& bash = *openPane("#!/bin/sh\nexec env PS1='READY> ' /bin/bash --norc --noprofile -i\n");
    ASSERT_TRUE(waitFor([&] { return ready(&bash); })) << dump(bash.terminalView()->terminal()->screen());
    view.root()->setProperty("session", QVariant::fromValue<QObject*>(&bash));
    settle();

    QStringList paths;
    for (const char* name : {"it's.txt", "two  words.txt", "$(touch pwned).txt", "`id`.txt", "a\\b;c&d|e.txt",
                             "-dash.txt", "\xc3\xbcn\xc3\xaf c\xc3\xb6" "d\xc3\xa9 \xe2\x9c\x93.txt", "*.txt"})
        paths << touch(QString::fromUtf8(name));
    bash.sendText(QStringLiteral("printf '%s\\n' "));
    auto data = files(paths);
    EXPECT_TRUE(drop(data.get(), &bash).accepted);
    bash.sendText(QStringLiteral("> '%1' 2>&1; echo DONE\r").arg(out));
    ASSERT_TRUE(waitFor([&] { return hasLine(bash.terminalView(), "DONE") && readAll(out).size() > 0; }))
        << dump(bash.terminalView()->terminal()->screen());
    EXPECT_EQ(QString::fromUtf8(readAll(out)), paths.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    bash.sendText(QStringLiteral("exit\r"));
    EXPECT_TRUE(waitFor([&] { return !running(&bash); }));
}

// A terminal pane as the pane cell will build it: the panel with a header strip and the
// host as its content, on a flat backdrop, with colourful output, wide characters and a
// line longer than the pane.
const char* panelScene = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Panes
import Qv.TerminalHost
Rectangle {
    id: root
    width: 560; height: 340
    property TerminalSession session: null
    property bool dark: true
    property bool focusedPane: true
    // The window's content zoom, drawn as the app's zoom container does: laid out at the
    // size divided by the zoom and scaled up from the top-left corner.
    property real zoom: 1
    readonly property Kit.ThemePalette pal: dark ? Kit.Theme.dark : Kit.Theme.light
    color: pal.background
    PanePanel {
        transformOrigin: Item.TopLeft
        scale: root.zoom
        x: 16; y: 16; width: 528 / root.zoom; height: 308 / root.zoom
        isVisible: true; isFocused: root.focusedPane; theme: root.pal
        header: Rectangle {
            implicitHeight: 32; color: "transparent"
            Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "claude · ~/projects/quorvantel"; color: root.pal.textSecondary }
        }
        TerminalHost {
            anchors.fill: parent
            session: root.session; isVisible: true; isFocused: root.focusedPane; theme: root.pal; fontSize: 13
            contentZoom: root.zoom
        }
    }
}
)";

TEST_F(TerminalHostTest, ATerminalPaneInItsPanelInBothAppearances)
{
    session->terminalView()->terminal()->feed(QByteArrayLiteral(
        "\x1b[1;31mred\x1b[0m \x1b[32mgreen\x1b[0m \x1b[44;97m white on blue \x1b[0m \x1b[38;5;208morange\x1b[0m\r\n"
        "wide: \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80 and a line that runs well past the right edge of the pane to see it cut "
        "cleanly at the rounded corner\r\n$ "));
    for (const bool dark : {true, false}) {
        ViewHarness panel(QSize(560, 340));
        ASSERT_TRUE(panel.load(panelScene)) << panel.errors().toStdString();
        panel.root()->setProperty("dark", dark);
        panel.root()->setProperty("session", QVariant::fromValue<QObject*>(session));
        panel.settle(100);
        EXPECT_TRUE(session->terminalView()->isVisible());
        panel.saveShot(QStringLiteral("terminal-pane-panel-%1").arg(dark ? "dark" : "light"));
        if (!dark)
            continue;
        // Zoomed in, the glyphs are drawn at the zoomed density rather than magnified.
        panel.root()->setProperty("zoom", 1.6);
        panel.settle(100);
        EXPECT_DOUBLE_EQ(session->terminalView()->scaleOverride(),
                         panel.window()->effectiveDevicePixelRatio() * 1.6);
        panel.saveShot(QStringLiteral("terminal-pane-panel-zoomed"));
    }
}

} // namespace
