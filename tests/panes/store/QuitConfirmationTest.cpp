/*
 * Tests the question asked when quitting would lose unsaved documents. requestQuit() fetches the
 * unsaved names through a callback and returns true if the quit may go on; otherwise it shows the
 * question and returns false. confirm() fetches the names again and emits quitApproved if they are
 * the ones shown or if none are left, and asks anew if they differ. The names come from a real
 * store with three files panes, whose documents the tests replace to change the answer.
 */
#include "panes/area/QuitConfirmation.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "support/FilesDocuments.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::workspaceAt;

namespace {

// Two workspaces' files panes in a real store, with the quit question asked over all of them.
class Quitting : public testing::Test {
protected:
    Quitting() : store(std::nullopt, SessionStoreServices{std::make_shared<test::FakeTerminalFactory>(), {}, {}})
    {
        const Workspace a = workspaceAt(QStringLiteral("/work/a"));
        const Workspace b = workspaceAt(QStringLiteral("/work/b"));
        first = store.openFiles(SplitAxis::vertical, a);
        other = store.openFiles(SplitAxis::vertical, b);
        // Beside the first, in the same tab, so after it in reading order.
        store.openCanvas(SplitAxis::vertical, a);
        // Opened after the pane of /work/b, yet its d.txt is expected before b.md: the names
        // follow the tabs and their splits, not the order of opening.
        second = store.openFiles(SplitAxis::vertical, a);
        // A true marks a document as unsaved. saved.txt and c.md have none and must not turn up in
        // any list of names.
        first->setOpenDocuments(test::readyDocuments({{"a.txt", true}, {"saved.txt"}}));
        other->setOpenDocuments(test::readyDocuments({{"b.md", true}, {"c.md"}}));
        second->setOpenDocuments(test::readyDocuments({{"d.txt", true}}));
        // The store is asked anew at each call, which is how confirm() can notice a change made
        // while the question shows.
        quit.setInventory([this] { return store.unsavedDocumentNames(); });
    }

    // Declared before quit so that it is destroyed after it, because quit's callback reads the
    // store.
    SessionStore store;
    FilesSession* first = nullptr;
    FilesSession* second = nullptr;
    FilesSession* other = nullptr;
    QuitConfirmation quit;
};

TEST_F(Quitting, NamesEveryWorkspacesUnsavedDocumentsInReadingOrder)
{
    EXPECT_EQ(store.unsavedDocumentNames(), (QStringList{"a.txt", "d.txt", "b.md"}));
    EXPECT_EQ(store.unsavedDocumentNames(QStringLiteral("/work/a")), (QStringList{"a.txt", "d.txt"}));
    EXPECT_EQ(store.unsavedDocumentNames(QStringLiteral("/work/elsewhere")), QStringList());

    QSignalSpy approved(&quit, &QuitConfirmation::quitApproved);
    EXPECT_FALSE(quit.requestQuit()) << "the close is refused while the question shows";
    ASSERT_TRUE(quit.isPresented());
    EXPECT_EQ(quit.title(), "Quit with unsaved changes?");
    EXPECT_EQ(quit.message().toStdString(), "Quitting will discard the unsaved changes to a.txt, d.txt, and b.md.");
    EXPECT_EQ(quit.confirmText(), "Quit and Discard Changes");
    EXPECT_EQ(quit.cancelTitle(), "Cancel");

    // Cancel keeps the window, then and after the dismissal's turn.
    quit.dismiss();
    // After this turn of the event loop the dismissal is final and confirm() does nothing. In the
    // next test confirm() follows dismiss() with no turn between them, and there it still counts.
    QCoreApplication::processEvents();
    quit.confirm();
    EXPECT_EQ(approved.count(), 0);
    EXPECT_FALSE(quit.isApproved());

    // Confirmed: approved once, and the close that follows goes through without asking.
    EXPECT_FALSE(quit.requestQuit());
    quit.confirm();
    EXPECT_EQ(approved.count(), 1);
    EXPECT_FALSE(quit.isPresented());
    // The documents are still unsaved; it is the approval that lets this second request through
    // without a question.
    EXPECT_TRUE(quit.requestQuit());
    EXPECT_FALSE(quit.isPresented());
}

// The user agrees to lose the documents named in the question and no others. The first question
// names a.txt, d.txt and b.md. If e.txt has become unsaved by the time of confirm(), the lists
// differ, nothing is approved and the longer list is shown. A shorter list is asked about again
// too, unless it is empty.
TEST_F(Quitting, ConfirmsOnlyTheSetThatWasShown)
{
    struct Case {
        const char* name;
        // What the second pane holds by the time the button is pressed; askedAgain is the message
        // then expected if the quit is not approved.
        QList<test::DocumentSpec> secondMeanwhile;
        bool approves;
        QString askedAgain;
    } cases[] = {
        {"the same", {{"d.txt", true}}, true, {}},
        {"one more unsaved", {{"d.txt", true}, {"e.txt", true}}, false,
         "Quitting will discard the unsaved changes to a.txt, d.txt, e.txt, and b.md."},
        {"one saved", {{"d.txt"}}, false, "Quitting will discard the unsaved changes to a.txt and b.md."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own object, since an approved one no longer asks.
        QuitConfirmation asked;
        asked.setInventory([this] { return store.unsavedDocumentNames(); });
        QSignalSpy approved(&asked, &QuitConfirmation::quitApproved);
        // Undoes the previous case's change, so that each question starts from the same three
        // names.
        second->setOpenDocuments(test::readyDocuments({{"d.txt", true}}));
        ASSERT_FALSE(asked.requestQuit());
        second->setOpenDocuments(test::readyDocuments(c.secondMeanwhile));
        // The dialog toolkit may dismiss before the button acts: the button acts on what it showed.
        asked.dismiss();
        asked.confirm();
        EXPECT_EQ(approved.count(), c.approves ? 1 : 0);
        EXPECT_EQ(asked.isPresented(), !c.approves);
        if (!c.approves)
            EXPECT_EQ(asked.message().toStdString(), c.askedAgain.toStdString());
    }

    // Everything saved while the question showed: nothing is left to lose, so it quits.
    QSignalSpy approved(&quit, &QuitConfirmation::quitApproved);
    ASSERT_FALSE(quit.requestQuit());
    // x.txt has no unsaved mark, so the fresh list is empty. It differs from the one shown, but
    // this is the change that approves instead of asking again.
    for (FilesSession* files : {first, second, other})
        files->setOpenDocuments(test::readyDocuments({{"x.txt"}}));
    quit.confirm();
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(Quitting, NothingUnsavedOrATerminationSignalQuitsWithoutAsking)
{
    QuitConfirmation signalled;
    signalled.setInventory([this] { return store.unsavedDocumentNames(); });
    // Counting the signal shows that the question never appeared, not even briefly, which
    // isPresented() afterwards could not tell.
    QSignalSpy presented(&signalled, &CloseConfirmation::presentedChanged);
    signalled.allowWithoutAsking();
    EXPECT_TRUE(signalled.requestQuit());
    EXPECT_EQ(presented.count(), 0);

    // A question already showing goes away when the signal comes.
    ASSERT_FALSE(quit.requestQuit());
    quit.allowWithoutAsking();
    EXPECT_FALSE(quit.isPresented());
    EXPECT_TRUE(quit.requestQuit());

    for (FilesSession* files : {first, second, other})
        files->setOpenDocuments(test::readyDocuments({{"x.txt"}}));
    QuitConfirmation clean;
    clean.setInventory([this] { return store.unsavedDocumentNames(); });
    EXPECT_TRUE(clean.requestQuit());
    EXPECT_FALSE(clean.isPresented());
    // No inventory is set, and requestQuit() has to treat that like an empty list.
    QuitConfirmation signedOut;
    EXPECT_TRUE(signedOut.requestQuit()) << "no session, nothing to lose";
}

} // namespace
