// The tab strip, the tree, the notices and the save-error strip as views over a real
// session on a temporary tree: what a click does, what stays whole, and pictures of each,
// dark and light, written to <build>/view-shots/ to be looked at.
#include "panes/files/FilesOffGuiThread.h"
#include "panes/files/FilesSession.h"
#include "panes/store/StoreTestSupport.h"
#include "support/EventLoopWait.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// These plugins are linked in statically, and without the import the QML modules used below would
// not be found. The macros have to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Qv_FilesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv::test {
namespace {

// Each test gets a temporary folder of its own. Files are written with put(), a session is made
// over root, and a QML snippet shows that session in a view harness.
class FilesChromeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The workspace is a subfolder, which leaves room beside it for a path that does not
        // exist.
        root = tmp.path() + QStringLiteral("/ws");
        QDir().mkpath(root);
    }

    // Creates the parent folders as needed, so tests can name nested files directly. The file is
    // closed, and so written out, when the function returns.
    void put(const QString& rel, const QByteArray& bytes = "x\n")
    {
        const QString path = root + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Reads root at the moment of the call. Tests use this by pointing root elsewhere for one
    // session and then putting it back.
    std::unique_ptr<FilesSession> makeSession()
    {
        return std::make_unique<FilesSession>(workspaceAt(root), QUuid::createUuid());
    }

    // Reads and listings run on the files thread pool and report back through the event loop, and
    // handling a result can start more work. Each round waits for the pool and then delivers, and
    // three rounds let such short chains finish.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            filesThreadPool().waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // Until every open document's read has landed.
    static void waitForReads(const FilesSession& session)
    {
        // Only the loading state holds up the wait, so a read that failed counts as landed too.
        EXPECT_TRUE(waitFor([&] {
            return std::none_of(session.openDocuments().begin(), session.openDocuments().end(),
                                [](const FilesDocument& d) { return d.state.kind == FilesDocumentState::Kind::loading; });
        }));
    }

    // The name is what follows the last slash: "one/a.swift" gives "a.swift", and a path without a
    // slash is its own name.
    static FilesTreeNode fileNode(const QString& relPath) { return {relPath.section(u'/', -1), relPath, false, std::nullopt}; }

    // Loads `qml` with the session as its root's `session`.
    static bool load(ViewHarness& h, FilesSession* session, const QString& qml)
    {
        // The view only points at the session, so tests declare the session before the harness and
        // it is destroyed after it.
        return h.load(qml.toUtf8(), {{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}});
    }

    QTemporaryDir tmp;
    QString root;
};

// arg() fills the lowest numbered place first, so the palette goes to %1 and the width to %2
// although %2 comes earlier in the text. closed is assigned a new list for each request, so the
// test can read the ids in order.
const char* stripQml = R"(
import QtQuick
import Qv.Kit
import Qv.Files
FilesTabStrip {
    width: %2
    theme: Theme.%1
    property var closed: []
    onRequestClose: (documentId) => closed = closed.concat([documentId])
}
)";

TEST_F(FilesChromeViewTest, TabStripSelectsAndAsksToClose)
{
    // Two of the files share a name in different folders, so tabs must be told apart by document
    // and not by title.
    put("one/a.swift");
    put("b.md");
    put("two/a.swift");
    auto session = makeSession();
    session->openDocument(fileNode("one/a.swift"));
    session->openDocument(fileNode("b.md"));
    session->openDocument(fileNode("two/a.swift"));
    settle();
    ViewHarness h(QSize(420, 32));
    ASSERT_TRUE(load(h, session.get(), QString::fromLatin1(stripQml).arg("dark").arg(420))) << h.errors().toStdString();
    h.settle(50);
    auto* first = qobject_cast<QQuickItem*>(h.find("tab0"));
    auto* third = qobject_cast<QQuickItem*>(h.find("tab2"));
    ASSERT_TRUE(first && third);
    // The file opened last is the selected one.
    EXPECT_EQ(first->property("selected").toBool(), false);
    EXPECT_EQ(third->property("selected").toBool(), true);
    EXPECT_EQ(h.root()->height(), 32);

    // A point near the tab's left end selects it, well away from the close control.
    h.click(first->mapToScene(QPointF(12, 16)).toPoint());
    EXPECT_EQ(session->selectedDocumentID(), session->openDocuments().at(0).id);

    // The close control of the unselected tab hands over its id only; nothing closes.
    auto* close = qobject_cast<QQuickItem*>(third->findChild<QObject*>("tabClose"));
    ASSERT_TRUE(close);
    h.click(close->mapToScene(QPointF(7, 7)).toPoint());
    const QStringList closed = h.root()->property("closed").toStringList();
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(QUuid(closed.first()), session->openDocuments().at(2).id);
    EXPECT_EQ(session->openDocuments().size(), 3);
    // The selection stays on the first tab, so pressing the close control of the third did not
    // also count as a click on that tab.
    EXPECT_EQ(session->selectedDocumentID(), session->openDocuments().at(0).id);
}

TEST_F(FilesChromeViewTest, TabStripPictures)
{
    // One very long name and a dozen short ones show both how a title is shortened and how the
    // strip behaves when it overflows.
    put("Sources/ApplicationWindowController+KeyboardShortcuts.swift");
    for (int i = 0; i < 12; ++i)
        put(QStringLiteral("file%1.ts").arg(i));
    for (const char* palette : {"dark", "light"}) {
        auto session = makeSession();
        {
            // The inner block ends this harness before any document is opened, so the empty strip
            // is pictured by itself.
            ViewHarness h(QSize(560, 32));
            ASSERT_TRUE(load(h, session.get(), QString::fromLatin1(stripQml).arg(palette).arg(560)));
            h.saveShot(QStringLiteral("files-tabs-none-%1").arg(palette));
        }
        session->openDocument(fileNode("Sources/ApplicationWindowController+KeyboardShortcuts.swift"));
        for (int i = 0; i < 12; ++i)
            session->openDocument(fileNode(QStringLiteral("file%1.ts").arg(i)));
        // The texts are replaced below, and a read landing after that could put the file's content
        // back.
        waitForReads(*session);
        // This is a copy, so the edits reach the session only through setOpenDocuments().
        QList<FilesDocument> documents = session->openDocuments();
        documents[1].text = QStringLiteral("edited");
        documents[2].text = QStringLiteral("edited");
        session->setOpenDocuments(documents);
        // Of the two edited tabs one is selected and the other is not, so the picture shows the
        // edited mark in both settings.
        session->selectDocument(documents[2].id);
        ViewHarness h(QSize(560, 32));
        ASSERT_TRUE(load(h, session.get(), QString::fromLatin1(stripQml).arg(palette).arg(560)));
        h.settle(50);
        auto* hovered = qobject_cast<QQuickItem*>(h.find("tab3"));
        ASSERT_TRUE(hovered);
        // Hovers over a tab that is neither selected nor edited, to picture that look as well. The
        // longer settle lets the change finish.
        h.moveMouse(hovered->mapToScene(QPointF(10, 16)).toPoint());
        h.settle(200);
        h.saveShot(QStringLiteral("files-tabs-many-%1").arg(palette));
        // More tabs than fit scroll sideways; the strip keeps its height.
        auto* list = qobject_cast<QQuickItem*>(h.find("tabList"));
        EXPECT_GT(list->property("contentWidth").toReal(), list->width());
        EXPECT_EQ(h.root()->height(), 32);
    }
}

// As with the strip, %1 is the palette and is filled first, then the height.
const char* treeQml = R"(
import QtQuick
import Qv.Kit
import Qv.Files
FilesTreeView { width: 240; height: %2; theme: Theme.%1 }
)";

TEST_F(FilesChromeViewTest, TreeOpensFilesAndTogglesFolders)
{
    put("src/main.c");
    put("README.md");
    auto session = makeSession();
    // The listing is read off the GUI thread, so the rows exist only after the settle.
    session->reloadRoot();
    settle();
    ViewHarness h(QSize(240, 200));
    ASSERT_TRUE(load(h, session.get(), QString::fromLatin1(treeQml).arg("dark").arg(200)));
    h.settle(20);
    // The folder is listed ahead of README.md. Once it is open its child takes line1, and
    // README.md moves down.
    auto* folder = qobject_cast<QQuickItem*>(h.find("line0"));
    ASSERT_TRUE(folder);
    // Rows are 22 high, which is why the clicks below aim at 11, the middle.
    EXPECT_EQ(folder->height(), 22);
    h.click(folder->mapToScene(QPointF(100, 11)).toPoint());
    // Opening a folder lists its children on the thread pool, so the child's row has to be waited
    // for.
    settle();
    EXPECT_TRUE(session->expanded().contains("src"));
    h.settle(20);
    auto* file = qobject_cast<QQuickItem*>(h.find("line1"));
    ASSERT_TRUE(file);
    h.click(file->mapToScene(QPointF(100, 11)).toPoint());
    settle();
    ASSERT_TRUE(session->selectedDocument());
    EXPECT_EQ(session->selectedDocument()->relPath, "src/main.c");
    h.click(folder->mapToScene(QPointF(100, 11)).toPoint());
    // Folding needs no reading from disk and takes effect at once, so it is checked without a
    // settle.
    EXPECT_FALSE(session->expanded().contains("src"));
}

TEST_F(FilesChromeViewTest, TreePictures)
{
    put("src/App.swift");
    put("src/theme.css");
    put("assets/logo.png");
    put("package.json");
    put("README.md");
    put(".env");
    QDir().mkpath(root + "/empty");
    QString deep;
    // Builds level0/level1/ and so on down to level199/, a path of about 1700 characters with one
    // file at its end.
    for (int level = 0; level < 200; ++level)
        deep += QStringLiteral("level%1/").arg(level);
    put(deep + "bottom.rs");
    for (const char* palette : {"dark", "light"}) {
        // Makes a new view for every picture. The height can be given because the loading, failed
        // and empty states need only a low strip.
        const auto shoot = [&](FilesSession* session, const QString& name, int height = 300) {
            ViewHarness h(QSize(240, height));
            ASSERT_TRUE(load(h, session, QString::fromLatin1(treeQml).arg(palette).arg(height)));
            h.settle(30);
            h.saveShot(QStringLiteral("files-tree-%1-%2").arg(name, palette));
        };
        // Its root is never loaded, so the session stays in the state before the first listing.
        auto loading = makeSession();
        shoot(loading.get(), "loading", 80);

        auto failed = makeSession();
        const QString saved = root;
        // A folder that was never made, so the listing fails. root is put back at once, because
        // later sessions are made from it.
        root = tmp.path() + "/gone";
        failed = makeSession();
        root = saved;
        failed->reloadRoot();
        settle();
        shoot(failed.get(), "failed", 80);

        auto session = makeSession();
        session->reloadRoot();
        settle();
        // Activating a folder node opens it. The empty folder is included to show how an open
        // folder without children looks.
        for (const char* folder : {"src", "empty"})
            session->activate({folder, folder, true, std::nullopt});
        settle();
        session->openDocument(fileNode("src/App.swift"));
        settle();
        shoot(session.get(), "listed");

        // Two hundred levels down: every folder expanded, the view scrolled to the bottom.
        QString path;
        for (int level = 0; level < 200; ++level) {
            path += (level ? "/" : "") + QStringLiteral("level%1").arg(level);
            session->activate({path.section(u'/', -1), path, true, std::nullopt});
            // The next level becomes known only when its parent has been listed, so each step
            // waits before going deeper.
            settle();
        }
        ViewHarness h(QSize(240, 300));
        ASSERT_TRUE(load(h, session.get(), QString::fromLatin1(treeQml).arg(palette).arg(300)));
        auto* list = qobject_cast<QQuickItem*>(h.find("treeList"));
        // The two hundred nested folders and the entries beside them each have a row, so the count
        // must pass 200.
        EXPECT_GT(list->property("count").toInt(), 200);
        // Scrolled to where the steps of the deep folders fill the view.
        list->setProperty("contentY", 6 * 22);
        h.settle(30);
        h.saveShot(QStringLiteral("files-tree-deep-%1").arg(palette));

        auto empty = makeSession();
        // Lives until the end of this pass, so the folder still exists while it is listed and
        // pictured.
        QTemporaryDir emptyRoot;
        const QString kept = root;
        root = emptyRoot.path();
        empty = makeSession();
        root = kept;
        empty->reloadRoot();
        settle();
        shoot(empty.get(), "empty", 80);
    }
}

// The palette appears three times under the same %1. The warning has two actions with the same
// title on purpose, and the strip counts its signals in properties of its own for the test to
// read.
const char* noticeQml = R"(
import QtQuick
import Qv.Kit
import Qv.Files
Column {
    width: 640
    property var pressed: []
    FilesEditorNotice {
        objectName: "plain"
        width: 640; height: 200
        theme: Theme.%1
        icon: "hourglass"
        title: "Opening main.swift\u2026"
    }
    FilesEditorNotice {
        objectName: "warning"
        width: 640; height: 260
        theme: Theme.%1
        icon: "exclamationmark.triangle"
        isWarning: true
        title: "Couldn't open notes.md"
        detail: "The file could not be read because you don't have permission to view it, and the folder it sits in is shared with another account on this computer."
        actions: [
            { title: "Open", isPrimary: true, perform: function() { pressed = pressed.concat(["first"]) } },
            { title: "Open", isPrimary: false, perform: function() { pressed = pressed.concat(["second"]) } }
        ]
    }
    FilesSaveErrorStrip {
        objectName: "strip"
        width: 640
        theme: Theme.%1
        message: "The file changed on disk since it was opened, and writing now would throw away whatever the other program wrote into it a moment ago."
        property int retries: 0
        property int reverts: 0
        onRetry: retries++
        onRevert: reverts++
    }
}
)";

TEST_F(FilesChromeViewTest, NoticesAndTheSaveStrip)
{
    for (const char* palette : {"dark", "light"}) {
        ViewHarness h(QSize(640, 500));
        // replace() fills in each occurrence of %1, and this text has no second placeholder.
        ASSERT_TRUE(h.load(QByteArray(noticeQml).replace("%1", palette))) << h.errors().toStdString();
        h.settle(20);
        auto* plain = qobject_cast<QQuickItem*>(h.find("plain"));
        auto* warning = qobject_cast<QQuickItem*>(h.find("warning"));
        ASSERT_TRUE(plain && warning);
        // Without detail or actions, only the symbol and the title take room.
        EXPECT_FALSE(plain->findChild<QQuickItem*>("noticeDetail")->isVisible());
        EXPECT_FALSE(plain->findChild<QQuickItem*>("noticeActions")->isVisible());
        const QImage shot = h.grab();
        const int grey = QByteArray(palette) == "dark" ? 20 : 250;
        // The point is in a corner of the first notice, away from its centred symbol and title, so
        // it shows plain background. devicePoint() accounts for displays where a point is more
        // than one pixel.
        expectPixelNear(shot, devicePoint(shot, QPoint(10, 10)), QColor(grey, grey, grey), "the notice grey");

        // A long detail wraps within 380 points and is never cut.
        auto* detail = warning->findChild<QQuickItem*>("noticeDetail");
        EXPECT_LE(detail->width(), 380);
        EXPECT_GT(detail->property("lineCount").toInt(), 1);
        EXPECT_FALSE(detail->property("truncated").toBool());

        // Two actions of one title are two buttons, each running its own action.
        auto* second = qobject_cast<QQuickItem*>(h.find("noticeAction1"));
        ASSERT_TRUE(second);
        h.click(second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint());
        // The titles are equal, so only the recorded word tells which button ran: the one with
        // index 1 has to give "second" and nothing else.
        EXPECT_EQ(h.root()->property("pressed").toStringList(), QStringList{"second"});

        // A long message is cut at its end; the buttons stay whole at the right edge.
        auto* strip = qobject_cast<QQuickItem*>(h.find("strip"));
        auto* text = strip->findChild<QQuickItem*>("saveErrorText");
        auto* revert = strip->findChild<QQuickItem*>("revert");
        auto* retry = strip->findChild<QQuickItem*>("tryAgain");
        EXPECT_TRUE(text->property("truncated").toBool());
        EXPECT_TRUE(text->property("text").toString().startsWith(QStringLiteral("Couldn't save \u2014 The file")));
        // The last button ends 12 points before the strip's right edge, at 628 of 640, however
        // long the message is.
        EXPECT_NEAR(revert->mapToItem(strip, QPointF(revert->width(), 0)).x(), 640 - 12, 0.5);
        // A width equal to the implicit width means the long message did not squeeze the button.
        EXPECT_EQ(retry->width(), retry->implicitWidth());
        h.click(retry->mapToScene(QPointF(5, retry->height() / 2)).toPoint());
        h.click(revert->mapToScene(QPointF(5, revert->height() / 2)).toPoint());
        // Each button raises its own signal once, so the two counters would show a mix-up between
        // them.
        EXPECT_EQ(strip->property("retries").toInt(), 1);
        EXPECT_EQ(strip->property("reverts").toInt(), 1);
        h.saveShot(QStringLiteral("files-notices-%1").arg(palette));
    }
}

} // namespace
} // namespace qv::test
