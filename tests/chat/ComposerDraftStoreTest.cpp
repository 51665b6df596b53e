// Drafts per conversation: the empty-draft rule, taking on send, independence of ids, and
// the binding object a view uses.
#include "chat/ComposerDraftBinding.h"
#include "chat/ComposerDraftStore.h"

#include "AttachmentPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// One attachment is enough to keep a draft whose text is blank, which the tests below rely on.
const LocalFileAttachment kChip{QStringLiteral("/tmp/a.txt"), QStringLiteral("a.txt"), false, 3};

} // namespace

TEST(ComposerDraftStore, BlankDraftsAreNeverKept)
{
    ComposerDraftStore store;
    const QUuid id = QUuid::createUuid();

    // Spaces, a newline and a tab count as blank, so no entry is made and the text reads back as
    // empty rather than as typed.
    store.setText(id, QStringLiteral("  \n\t"));
    EXPECT_TRUE(store.drafts().isEmpty());
    EXPECT_EQ(store.text(id), QString());

    // The chip alone makes the draft worth keeping, so the blank text set next is stored with it.
    store.setAttachments(id, {kChip});
    store.setText(id, QStringLiteral("   "));
    ASSERT_EQ(store.drafts().size(), 1);
    EXPECT_EQ(store.text(id), QStringLiteral("   ")) << "kept exactly as typed";

    // The rule is checked when attachments change as well as when text does: without the chip only
    // blanks remain, and the whole entry goes.
    store.setAttachments(id, {}); // the last chip goes, the text is blank
    EXPECT_TRUE(store.drafts().isEmpty());
    EXPECT_EQ(store.text(id), QString());
}

TEST(ComposerDraftStore, TakingADraftEmptiesItAndAlwaysTellsObservers)
{
    ComposerDraftStore store;
    const QUuid id = QUuid::createUuid();
    QSignalSpy changed(&store, &ComposerDraftStore::draftChanged);

    // Nothing is stored under this id, yet taking it returns an empty draft and still sends one
    // signal.
    const ComposerDraft none = store.takeDraft(id);
    EXPECT_EQ(none, ComposerDraft{});
    EXPECT_TRUE(store.drafts().isEmpty());
    EXPECT_EQ(changed.count(), 1);

    store.setText(id, QStringLiteral("fix the build"));
    store.setAttachments(id, {kChip});
    // Text and attachments come back together and leave the store in the same step, so a sent
    // draft cannot be taken twice.
    const ComposerDraft taken = store.takeDraft(id);
    EXPECT_EQ(taken, (ComposerDraft{QStringLiteral("fix the build"), {kChip}}));
    EXPECT_EQ(store.text(id), QString());
    EXPECT_TRUE(store.attachments(id).isEmpty());
    // One from the first take, one each from setting text and attachments, and one from the second
    // take.
    EXPECT_EQ(changed.count(), 4);
    // The signal's first argument is the conversation's id, by which an observer can tell whose
    // draft changed.
    EXPECT_EQ(changed.last().first().value<QUuid>(), id);
}

TEST(ComposerDraftStore, DraftsOfDifferentConversationsAreIndependent)
{
    ComposerDraftStore store;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // The bindings are made before any draft exists and are used after several changes, so they
    // must look up the store at each call and not hold a copy.
    auto textOfA = store.textBinding(a);
    auto chipsOfB = store.attachmentsBinding(b);

    textOfA.set(QStringLiteral("for a"));
    chipsOfB.set({kChip});
    EXPECT_EQ(store.text(b), QString());
    EXPECT_TRUE(store.attachments(a).isEmpty());
    store.setText(b, QStringLiteral("for b"));
    store.takeDraft(b);
    EXPECT_EQ(textOfA.get(), QStringLiteral("for a")) << "a binding reads afresh and outlives other drafts";
    store.removeDraft(a);
    EXPECT_EQ(textOfA.get(), QString());

    // Made on the heap so that it can be deleted while its binding is still in use.
    auto* loose = new ComposerDraftStore;
    auto orphan = loose->textBinding(a);
    delete loose;
    orphan.set(QStringLiteral("nowhere")); // a binding outliving its store does nothing
    EXPECT_EQ(orphan.get(), QString());
    // The same address both times: the shared store is a single instance.
    EXPECT_EQ(&ComposerDraftStore::shared(), &ComposerDraftStore::shared());
}

TEST(ComposerDraftStore, BindingObjectNotifiesOnlyForItsConversationAndWhatChanged)
{
    ComposerDraftStore store;
    const QUuid mine = QUuid::createUuid(), other = QUuid::createUuid();
    store.setText(mine, QStringLiteral("draft"));
    // The test owns the binding object. It is declared after the store, so it is destroyed first.
    std::unique_ptr<ComposerDraftBinding> binding(store.binding(mine));
    EXPECT_EQ(binding->text(), QStringLiteral("draft"));
    // Reads by property name, the way QML does, so this fails if the property is missing even
    // though the C++ getter works.
    EXPECT_EQ(binding->property("text").toString(), QStringLiteral("draft"));
    QSignalSpy text(binding.get(), &ComposerDraftBinding::textChanged);
    QSignalSpy chips(binding.get(), &ComposerDraftBinding::attachmentsChanged);

    store.setText(other, QStringLiteral("elsewhere"));
    EXPECT_EQ(text.count() + chips.count(), 0);

    // Writing through the property has to reach the store and come back as one signal for text and
    // none for attachments.
    binding->setProperty("text", QStringLiteral("draft 2"));
    EXPECT_EQ(store.text(mine), QStringLiteral("draft 2"));
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(chips.count(), 0);

    binding->setAttachments({kChip});
    EXPECT_EQ(store.attachments(mine), QList<LocalFileAttachment>{kChip});
    EXPECT_EQ(chips.count(), 1);
    EXPECT_EQ(text.count(), 1);

    // Both parts held something, so each signal fires once more and both counts reach 2.
    store.takeDraft(mine);
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(chips.count(), 2);
    EXPECT_EQ(binding->text(), QString());
    store.takeDraft(mine); // nothing left: observers are told, but nothing changed for the view
    EXPECT_EQ(text.count(), 2);
}
