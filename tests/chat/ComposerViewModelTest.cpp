// The composer's rules without a window: when a message can go, which placeholder shows,
// attaching through the owner or as local items, dictation and mentions written into the
// draft in UTF-16 units, the pickers each owner's configuration lets show, the footer that
// fits a width, the editor's height and where the mention menu goes.
#include "chat/ChatThread.h"
#include "chat/ComposerConfiguration.h"
#include "chat/ComposerDraftBinding.h"
#include "chat/ComposerDraftStore.h"
#include "chat/ComposerFooterRules.h"
#include "chat/ComposerViewModel.h"
#include "chat/LocalFileDropError.h"

#include "AttachmentPrinters.h"
#include "support/FileFixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {

// Built by hand, so nothing needs to exist at the path. Equal names give equal paths, which the
// merging test uses to make a duplicate.
LocalFileAttachment chip(const QString& name)
{
    return {QStringLiteral("/work/") + name, name, false, 1};
}

// Each call makes a new id, so handing a composer a second idleThread() is a switch of
// conversation. To change the state within one conversation, keep the returned value, edit it and
// set it again.
ComposerThreadState idleThread(bool hasItems = false)
{
    return {QUuid::createUuid(), hasItems, false, std::nullopt};
}

// Files that exist, for attaching without an owner hook.
struct Files {
    // QTemporaryDir deletes its folder when destroyed, so a Files object must outlive any use of
    // the URLs it made.
    QTemporaryDir dir;
    QList<QUrl> make(int count)
    {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            // Pads the number to two digits, so 3 gives file-03.txt and the names sort in the
            // order they were made.
            const QString path = dir.filePath(QStringLiteral("file-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            qv::test::writeFile(path, "x");
            urls << QUrl::fromLocalFile(path);
        }
        return urls;
    }
};

// A composer bound to storage the test writes into, as an owner's store would be.
struct BoundComposer {
    ComposerViewModel vm;
    QString text;
    QList<LocalFileAttachment> items;
    BoundComposer()
    {
        // The functions capture this and work on the members directly, so what the composer writes
        // is in text and items at once. In the other direction plain members send no signal, so a
        // test that changes them must tell the composer, as setChips does.
        vm.bindDraft(ComposerDraftAccess{[this] { return text; }, [this](const QString& t) { text = t; },
                                         [this] { return items; },
                                         [this](const QList<LocalFileAttachment>& a) { items = a; }});
    }
    void setChips(const QList<LocalFileAttachment>& chips)
    {
        // The new list has to be in place before the notice, because the composer reads it back
        // through the bound function.
        items = chips;
        vm.draftSourceChanged();
    }
};

} // namespace

TEST(ComposerConfiguration, OwnersAndCapabilityBits)
{
    // The five capabilities are single bits, 1 + 2 + 4 + 8 + 16 = 31. The other two owners lack
    // the lowest bit, the provider, which leaves 30.
    EXPECT_EQ(int(ComposerConfiguration::chatPane().capabilities), 31);
    EXPECT_EQ(int(ComposerConfiguration::threadPane().capabilities), 30);
    EXPECT_EQ(int(ComposerConfiguration::agentChat().capabilities), 30);
    EXPECT_EQ(ComposerConfiguration::threadPane().layout, ComposerLayout::adaptive);
    EXPECT_FALSE(ComposerConfiguration::threadPane().focusOnAppear);
    EXPECT_EQ(ComposerConfiguration::chatPane().placeholder, QString::fromUtf8("Ask anything\u2026"));
    EXPECT_EQ(ComposerConfiguration::chatPane().runningPlaceholder,
              QString::fromUtf8("Working \u2014 send when it's done, or stop it."));

    ComposerConfiguration other = ComposerConfiguration::agentChat();
    // agentChat() starts with this flag on, so clearing it makes the one difference the comparison
    // has to notice.
    other.focusOnAppear = false;
    EXPECT_NE(other, ComposerConfiguration::agentChat()) << "focusOnAppear alone tells them apart";

    // Model is 2 and plan is 16. Adding model a second time must leave 18: the flags are a set,
    // not a sum that would reach 20.
    ComposerCapabilities caps = ComposerCapability::model | ComposerCapability::plan;
    EXPECT_EQ(int(caps), 18);
    caps |= ComposerCapability::model;
    EXPECT_EQ(int(caps), 18);
}

TEST(ComposerViewModel, SendingNeedsTextOrAnAttachmentAndAnIdleThread)
{
    struct Case {
        const char* name;
        QString draft;
        int attachments;
        bool busy;
        bool canSend;
    };
    // The draft is judged without its surrounding whitespace, and one attachment makes up for
    // missing text. Busy overrides both, which the last case shows with text and an attachment
    // together.
    const Case cases[] = {
        {"empty", QString(), 0, false, false},
        {"spaces and newlines only", QStringLiteral("  \n\t "), 0, false, false},
        {"spaces with one attachment", QStringLiteral("   "), 1, false, true},
        {"attachment alone", QString(), 1, false, true},
        {"text", QStringLiteral("fix it"), 0, false, true},
        {"text while busy", QStringLiteral("fix it"), 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerViewModel vm;
        int sent = 0;
        vm.setCallbacks({.onSend = [&] { ++sent; }});
        vm.setThread(ComposerThreadState{QUuid::createUuid(), false, c.busy, std::nullopt});
        vm.setDraft(c.draft);
        // The root folder serves as a local item that exists without creating a file. No attach
        // callback is set, so the composer checks the item itself.
        if (c.attachments)
            vm.attach({QUrl::fromLocalFile(QStringLiteral("/"))});
        EXPECT_EQ(vm.canSend(), c.canSend);
        // Called even when sending is not allowed, since submit() has to hold the rule itself and
        // not rely on a disabled button.
        vm.submit();
        EXPECT_EQ(sent, c.canSend ? 1 : 0) << "submitting without canSend does nothing";
    }
}

TEST(ComposerViewModel, PlaceholderFollowsTheTurnAndNeedsAnExactlyEmptyDraft)
{
    ComposerViewModel vm;
    vm.setConfiguration(ComposerConfiguration::chatPane());
    ComposerThreadState thread = idleThread();
    vm.setThread(thread);
    // Created after the first setThread, so the count below covers just the change to busy.
    QSignalSpy placeholder(&vm, &ComposerViewModel::placeholderChanged);
    EXPECT_EQ(vm.activePlaceholder(), ComposerConfiguration::kPlaceholder);
    EXPECT_TRUE(vm.showsPlaceholder());

    thread.busy = true;
    vm.setThread(thread);
    EXPECT_EQ(vm.activePlaceholder(), ComposerConfiguration::kRunningPlaceholder);
    EXPECT_EQ(placeholder.count(), 1);

    // The two rules differ on whitespace: the placeholder needs a draft of length zero, while
    // sending ignores spaces. A single space therefore hides the placeholder and still cannot be
    // sent.
    vm.setDraft(QStringLiteral(" "));
    EXPECT_FALSE(vm.showsPlaceholder()) << "one space hides it";
    EXPECT_FALSE(vm.canSend());
}

TEST(ComposerViewModel, AttachingThroughTheOwner)
{
    struct Case {
        const char* name;
        std::optional<std::optional<QString>> failure; // none: success
        QString error;
    };
    // std::nullopt leaves the outer optional empty, which means success. A
    // std::optional<QString>() fills it with an empty inner one: a failure with no text, for which
    // the composer shows its fallback message.
    const Case cases[] = {
        {"success", std::nullopt, QString()},
        {"error with a description", std::optional<QString>(QStringLiteral("Too big.")), QStringLiteral("Too big.")},
        {"error without one", std::optional<QString>(), ComposerViewModel::kAttachFallbackError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundComposer bound;
        ComposerViewModel& vm = bound.vm;
        QList<QUrl> asked;
        vm.setCallbacks({.onAttachFiles = [&](const QList<QUrl>& urls)
                             -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
            // Recorded before the outcome is chosen, so the failing cases also check which URLs
            // were passed.
            asked = urls;
            if (c.failure)
                return unexpected(ComposerAttachFailure{*c.failure});
            return QList<LocalFileAttachment>{chip(QStringLiteral("b")), chip(QStringLiteral("a"))};
        }});
        // With "a" already there and the owner returning "b" then "a", the merge keeps the old
        // "a", appends "b" and drops the repeat, giving a, b.
        bound.setChips({chip(QStringLiteral("a"))});
        const int token = vm.focusToken();
        // Without an owner callback this address would be refused as not local, so success here
        // shows that the callback replaces the composer's own check.
        const QList<QUrl> urls{QUrl(QStringLiteral("https://example.com/x.png"))};

        EXPECT_EQ(vm.attach(urls), !c.failure);
        EXPECT_EQ(asked, urls) << "the owner sees the URLs as given, local or not";
        EXPECT_EQ(vm.attachmentError(), c.error);
        if (!c.failure) {
            EXPECT_EQ(vm.attachments(), (QList{chip(QStringLiteral("a")), chip(QStringLiteral("b"))}))
                << "existing first, a repeated path once";
            EXPECT_EQ(vm.focusToken(), token + 1);
        } else {
            EXPECT_EQ(vm.attachments(), QList{chip(QStringLiteral("a"))}) << "a failure keeps the list";
            EXPECT_EQ(vm.focusToken(), token);
        }
    }
}

TEST(ComposerViewModel, AttachingLocalItemsWithoutAnOwnerHook)
{
    Files files;
    ComposerViewModel vm;
    QSignalSpy chips(&vm, &ComposerViewModel::attachmentsChanged);

    // Neither URL is usable, one being remote and the other a local path that does not exist. With
    // nothing left to attach the call fails as a whole and the chips are not touched.
    EXPECT_FALSE(vm.attach({QUrl(QStringLiteral("https://example.com/a.png")),
                            QUrl::fromLocalFile(files.dir.filePath(QStringLiteral("missing")))}));
    EXPECT_EQ(vm.attachmentError(), LocalFileDropError::noLocalFiles().description());
    EXPECT_EQ(chips.count(), 0);

    const QList<QUrl> urls = files.make(25);
    ASSERT_TRUE(vm.attach(urls.mid(0, 5)));
    EXPECT_TRUE(vm.attachmentError().isEmpty()) << "a success clears the error line";
    // The first five are already attached, so they are dropped as repeats. The other twenty would
    // bring the list to 25, and the limit of 20 cuts it after file-19.
    ASSERT_TRUE(vm.attach(urls));
    ASSERT_EQ(vm.attachmentCount(), 20) << "25 merged into at most 20";
    EXPECT_EQ(vm.attachments().first().path, urls.first().toLocalFile());
    EXPECT_EQ(vm.attachments().last().path, urls.at(19).toLocalFile()) << "the earlier ones kept, in order";

    // Puts an error back on show, so that the removal below has something to clear.
    vm.attach({QUrl(QStringLiteral("https://example.com/a.png"))});
    ASSERT_FALSE(vm.attachmentError().isEmpty());
    int removed = 0;
    // The callback runs inside removeAttachmentAt, while the chip is still listed. An owner can
    // therefore look it up before it goes.
    vm.setCallbacks({.onRemoveAttachment = [&](const LocalFileAttachment& a) {
        EXPECT_EQ(a.path, urls.at(3).toLocalFile());
        EXPECT_EQ(vm.attachmentCount(), 20) << "told before the chip goes";
        ++removed;
    }});
    vm.removeAttachmentAt(3);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(vm.attachmentCount(), 19);
    EXPECT_TRUE(vm.attachmentError().isEmpty()) << "removing a chip clears the error line";
}

TEST(ComposerViewModel, ChipsModelPublishesAppendsAndRemovalsAsRows)
{
    BoundComposer bound;
    ComposerViewModel& vm = bound.vm;
    // Checks the model's signals and indexes against Qt's model rules on each change, and aborts
    // the test at the first breach.
    QAbstractItemModelTester tester(vm.attachmentChips(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(vm.attachmentChips(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(vm.attachmentChips(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(vm.attachmentChips(), &QAbstractItemModel::modelReset);

    // The signal comes once per run of rows, not per row: two chips together, then one appended,
    // make two insertions. A reset in place of these would make a view rebuild its chips.
    bound.setChips({chip(QStringLiteral("a.png")), chip(QStringLiteral("b"))});
    bound.setChips({chip(QStringLiteral("a.png")), chip(QStringLiteral("b")), chip(QStringLiteral("c.JPG"))});
    // Takes out "b", so row 1 is now "c.JPG", the chip whose symbol is checked below.
    vm.removeAttachmentAt(1);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);

    const auto symbol = [&](int row) {
        return vm.attachmentChips()->index(row).data(ComposerAttachmentsModel::SymbolRole).toString();
    };
    EXPECT_EQ(symbol(0), QStringLiteral("photo"));
    EXPECT_EQ(symbol(1), QStringLiteral("photo")) << "the extension is compared in lower case";
    // A folder keeps its own symbol even when its name ends like an image, so the folder flag is
    // looked at before the extension. A file without an extension falls through to the plain
    // document.
    EXPECT_EQ(ComposerAttachmentsModel::chipSymbol(QStringLiteral("/w/shots.png"), true), QStringLiteral("folder"));
    EXPECT_EQ(ComposerAttachmentsModel::chipSymbol(QStringLiteral("/w/Makefile"), false), QStringLiteral("doc"));
}

TEST(ComposerViewModel, DictationGoesToTheEndOfTheDraft)
{
    struct Case {
        QString draft;
        QString expected;
    };
    // A draft of nothing but whitespace is replaced outright. Otherwise the draft is kept, and a
    // space is added only when it does not already end in whitespace: "first\n" gets none, "first"
    // gets one.
    const Case cases[] = {
        {QString(), QStringLiteral("run the tests")},
        {QStringLiteral("  \n "), QStringLiteral("run the tests")},
        {QStringLiteral("first\n"), QStringLiteral("first\nrun the tests")},
        {QStringLiteral("first "), QStringLiteral("first run the tests")},
        {QStringLiteral("first"), QStringLiteral("first run the tests")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        ComposerViewModel vm;
        vm.setDraft(c.draft);
        // Puts the caret at the start, so text inserted at the caret would land in front of the
        // draft and fail.
        vm.setCaret(0);
        const int token = vm.focusToken();
        vm.insertTranscript(QStringLiteral("run the tests"));
        EXPECT_EQ(vm.draft(), c.expected);
        EXPECT_EQ(vm.caret(), c.expected.size());
        EXPECT_EQ(vm.focusToken(), token + 1);
    }
}

TEST(ComposerViewModel, MentionReplacesItsTokenInUtf16Units)
{
    ComposerViewModel vm;
    // The emoji is two UTF-16 units: the "@" sits at 7.
    const QString draft = QString::fromUtf8("\U0001F600 see @sr and more");
    vm.setDraft(draft);
    // The end is exclusive: "@sr" fills units 7, 8 and 9. Counting the emoji as one character
    // would place the token one unit too early and cut the wrong text.
    vm.setMentionToken(FileMentionToken{7, 10, QStringLiteral("sr")});
    ASSERT_TRUE(vm.mentionMenuShown());
    const int token = vm.focusToken();

    // A folder gets a slash after its path, and the mention ends with a space. "@src/app/ " is 10
    // units, so the caret lands at 17, before the space that was already in the draft; hence the
    // two spaces in a row.
    EXPECT_TRUE(vm.insertMention({QStringLiteral("app"), QStringLiteral("src/app"), true, false}));
    EXPECT_EQ(vm.draft(), QString::fromUtf8("\U0001F600 see @src/app/  and more"));
    EXPECT_EQ(vm.caret(), 7 + 10);
    EXPECT_FALSE(vm.mentionMenuShown()) << "accepting resets the controller";
    EXPECT_EQ(vm.focusToken(), token + 1);

    // A token found in an earlier draft no longer holds: nothing is spliced in.
    vm.setDraft(QStringLiteral("@sr"));
    vm.setMentionToken(FileMentionToken{0, 3, QStringLiteral("sr")});
    // The token still spans 0 to 3, but the draft is now one unit long. insertMention must check
    // the token against the current draft and report false.
    vm.setDraft(QStringLiteral("x"));
    EXPECT_FALSE(vm.insertMention({QStringLiteral("a.txt"), QStringLiteral("a.txt"), false, false}));
    EXPECT_EQ(vm.draft(), QStringLiteral("x"));
    vm.setMentionToken(std::nullopt);
    EXPECT_FALSE(vm.insertMention({QStringLiteral("a.txt"), QStringLiteral("a.txt"), false, false}));
}

TEST(ComposerViewModel, PickersFollowCapabilitiesCallbacksAndProfile)
{
    struct Case {
        const char* name;
        int capabilities;
        bool callbacks;
        CodingAgent engine;
        ComposerPickerRow expected; // style full
    };
    // Claude Code has a profile with models, options, modes and plan; Gemini has none.
    const CodingAgent claude = CodingAgent::claude;
    const CodingAgent gemini = CodingAgent::gemini;
    // A picker needs its capability bit, a callback to deliver the choice, and an engine that
    // offers something to choose. The provider picker does without a profile, so it is the one
    // left for Gemini. The divider goes with mode or plan: capabilities of 18 show it for plan
    // alone.
    const Case cases[] = {
        {"nothing allowed", 0, true, claude, {}},
        {"model and plan", 18, true, claude, {.model = true, .divider = true, .plan = true}},
        {"all but provider", 30, true, claude,
         {.model = true, .traits = true, .divider = true, .mode = true, .plan = true}},
        {"all", 31, true, claude,
         {.provider = true, .providerEnabled = true, .model = true, .traits = true, .divider = true, .mode = true,
          .plan = true}},
        {"all without callbacks", 31, false, claude, {}},
        {"all without a profile", 31, true, gemini, {.provider = true, .providerEnabled = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerViewModel vm;
        vm.setConfiguration({ComposerCapabilities(c.capabilities), ComposerLayout::fixed, {}, {}, false});
        vm.setEngine(c.engine);
        // Set in each case, so a missing provider picker comes from the capabilities or the
        // callbacks and not from an empty provider list.
        vm.setProviders({claude, CodingAgent::codex});
        vm.setThread(idleThread());
        if (c.callbacks) {
            vm.setCallbacks({.onSetMode = [](ChatRunMode) {},
                             .onSetPlan = [](bool) {},
                             .onSetModel = [](std::optional<QString>) {},
                             .onSetProvider = [](CodingAgent) {},
                             .onSetProviderOption = [](const QString&, const ChatProviderOptionValue&) {}});
        }
        EXPECT_EQ(vm.pickerRow(PickerStyle::full), c.expected);
    }

    // ComposerPickerRow::of works from these inputs alone, so single conditions can be tried
    // without a view model. Here the mode capability is given but its callback flag is left unset.
    ComposerPickerInputs in{.capabilities = ComposerCapability::provider | ComposerCapability::mode,
                            .engine = claude,
                            .hasProviders = true,
                            .threadHasItems = true,
                            .canSetProvider = true};
    const ComposerPickerRow icons = ComposerPickerRow::of(in, PickerStyle::icons);
    EXPECT_TRUE(icons.provider);
    EXPECT_FALSE(icons.providerEnabled) << "the agent tool is fixed once the conversation has items";
    EXPECT_FALSE(icons.divider) << "no mode callback: neither the mode picker nor its divider";
    EXPECT_TRUE(icons.compact && icons.iconOnly);
    const ComposerPickerRow compact = ComposerPickerRow::of(in, PickerStyle::compact);
    EXPECT_TRUE(compact.compact && !compact.iconOnly);
    in.hasProviders = false;
    EXPECT_FALSE(ComposerPickerRow::of(in, PickerStyle::full).provider) << "no providers, no provider picker";

    // The traits follow the model the thread resolves to; plan needs a tool that plans.
    ComposerPickerInputs traits{.capabilities = ComposerCapability::traits | ComposerCapability::plan,
                                .engine = claude,
                                .model = QStringLiteral("haiku"),
                                .canSetProviderOption = true,
                                .canSetPlan = true};
    EXPECT_FALSE(ComposerPickerRow::of(traits, PickerStyle::full).traits) << "a model without options";
    // An id the profile does not list behaves like no choice at all: the default model is used,
    // and that one has options, unlike "haiku".
    traits.model = QStringLiteral("no-such-model");
    EXPECT_TRUE(ComposerPickerRow::of(traits, PickerStyle::full).traits) << "an unknown model resolves to the default";
    // Plan is still allowed and its callback still present, so the engine is what removes it. The
    // divider goes too, as nothing is left behind it.
    traits.engine = CodingAgent::codex;
    EXPECT_FALSE(ComposerPickerRow::of(traits, PickerStyle::full).plan);
    EXPECT_FALSE(ComposerPickerRow::of(traits, PickerStyle::full).divider);
}

TEST(ComposerViewModel, FooterTakesTheFirstArrangementThatFits)
{
    EXPECT_EQ(ComposerFooter::candidates(ComposerLayout::fixed).size(), 1);
    const auto adaptive = ComposerFooter::candidates(ComposerLayout::adaptive);
    // Fatal because last() needs a filled list. The last candidate is the most reduced one, used
    // when nothing fits.
    ASSERT_EQ(adaptive.size(), 4);
    EXPECT_EQ(adaptive.last(), (ComposerFooterCandidate{PickerStyle::icons, true}));

    const QVariantList widths{420.0, 300.0, 180.0, 120.0};
    struct Case {
        double offered;
        int adaptive;
    };
    // A candidate fits when its width is at most the offered one: 420 takes the first, 419.5 the
    // second. An offer of 10 is narrower than the smallest, 120, and still gives index 3, so some
    // arrangement is always returned.
    const Case cases[] = {{1000, 0}, {420, 0}, {419.5, 1}, {300, 1}, {299, 2}, {180, 2}, {179.9, 3}, {120, 3}, {10, 3}};
    ComposerViewModel vm;
    vm.setConfiguration(ComposerConfiguration::threadPane());
    ComposerViewModel fixed;
    fixed.setConfiguration(ComposerConfiguration::chatPane());
    for (const Case& c : cases) {
        EXPECT_EQ(vm.chooseFooter(widths, c.offered), c.adaptive) << c.offered;
        EXPECT_EQ(fixed.chooseFooter(widths, c.offered), 0) << "a fixed footer never changes";
    }
}

TEST(ComposerViewModel, EditorHeightIsHeldBetween28And192)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own handling, since comparisons with it are false and a plain clamp would hand
    // it back as the height. Values inside the range are passed on unrounded, as 28.5 shows.
    const std::pair<double, double> cases[] = {{std::nan(""), 28}, {-inf, 28}, {0, 28},     {28, 28},
                                               {28.5, 28.5},       {120, 120}, {192, 192}, {500, 192}, {inf, 192}};
    for (const auto& [reported, frame] : cases)
        EXPECT_EQ(ComposerViewModel::clampedEditorHeight(reported), frame) << reported;

    ComposerViewModel vm;
    QSignalSpy height(&vm, &ComposerViewModel::editorHeightChanged);
    vm.setEditorHeight(std::nan(""));
    // NaN is not equal even to itself, so a bare inequality test would announce a change on each
    // report.
    vm.setEditorHeight(std::nan(""));
    EXPECT_EQ(height.count(), 1) << "a repeated NaN is no change";
    EXPECT_EQ(vm.editorFrameHeight(), 28);
}

TEST(ComposerViewModel, MentionMenuPlacementAndConversationSwitch)
{
    ComposerViewModel vm;
    ComposerThreadState thread = idleThread();
    vm.setThread(thread);
    EXPECT_FALSE(vm.mentionMenuAbove()) << "below the card in an empty, idle conversation";
    // Busy and having items are tried one at a time, and either alone moves the menu above.
    // Editing the same thread value keeps its id, so these count as changes within one
    // conversation.
    thread.busy = true;
    vm.setThread(thread);
    EXPECT_TRUE(vm.mentionMenuAbove());
    thread.busy = false;
    thread.hasItems = true;
    vm.setThread(thread);
    EXPECT_TRUE(vm.mentionMenuAbove());

    vm.setDraft(QStringLiteral("@a"));
    vm.setMentionToken(FileMentionToken{0, 2, QStringLiteral("a")});
    // Read after the menu is opened, so the two checks below measure just the thread changes.
    const int token = vm.focusToken();
    thread.busy = true;
    vm.setThread(thread);
    EXPECT_TRUE(vm.mentionMenuShown()) << "the same conversation keeps its menu";
    EXPECT_EQ(vm.focusToken(), token);
    // The fresh id makes this a switch: the menu closes because its token belongs to the
    // conversation left behind, and the editor is asked to take focus again.
    vm.setThread(idleThread());
    EXPECT_FALSE(vm.mentionMenuShown()) << "another conversation closes it";
    EXPECT_EQ(vm.focusToken(), token + 1);
}

TEST(ComposerViewModel, FocusIsAskedOnAppearOnlyWhenConfiguredAndOnEveryLaterRequest)
{
    ComposerViewModel threadPane;
    threadPane.setConfiguration(ComposerConfiguration::threadPane());
    // The first value is taken as a starting point, whatever it is, so a composer created after
    // earlier requests does not answer an old one. The move from 4 to 5 is then a new request.
    threadPane.setFocusRequest(4);
    threadPane.appear();
    EXPECT_EQ(threadPane.focusToken(), 0) << "the first request value asks nothing";
    threadPane.setFocusRequest(5);
    EXPECT_EQ(threadPane.focusToken(), 1);

    ComposerViewModel chatPane;
    chatPane.setConfiguration(ComposerConfiguration::chatPane());
    // No focus request is set here, so the single step of the token comes from appearing with
    // focusOnAppear on.
    chatPane.appear();
    EXPECT_EQ(chatPane.focusToken(), 1);
}

TEST(ComposerViewModel, BindsBothWaysToADraftBindingAndToOtherStorage)
{
    ComposerDraftStore store;
    const QUuid id = QUuid::createUuid();
    // Locals are destroyed in reverse order, so the composer goes before the binding, and the
    // binding before the store.
    ComposerDraftBinding binding(store, id);
    ComposerViewModel vm;
    vm.bindDraft(binding);
    // Both spies start after the binding is made, so anything sent while binding is not counted.
    QSignalSpy draft(&vm, &ComposerViewModel::draftChanged);
    QSignalSpy canSend(&vm, &ComposerViewModel::canSendChanged);

    // Text arriving in an empty draft changes two things, the draft and whether it can be sent,
    // and each must be announced once.
    store.setText(id, QStringLiteral("from elsewhere"));
    EXPECT_EQ(vm.draft(), QStringLiteral("from elsewhere"));
    EXPECT_EQ(draft.count(), 1);
    EXPECT_EQ(canSend.count(), 1);

    vm.setDraft(QStringLiteral("typed"));
    EXPECT_EQ(store.text(id), QStringLiteral("typed"));
    vm.attach({QUrl::fromLocalFile(QStringLiteral("/"))});
    EXPECT_EQ(store.attachments(id).size(), 1);

    // Taking the draft empties text and attachments in the store together. The composer must
    // follow both, otherwise a leftover chip would still allow sending.
    store.takeDraft(id); // the owner sends
    EXPECT_EQ(vm.draft(), QString());
    EXPECT_EQ(vm.attachmentCount(), 0);
    EXPECT_FALSE(vm.canSend());

    // Any storage with the four functions, such as a thread pane's session.
    QString text = QStringLiteral("kept by the pane");
    QList<LocalFileAttachment> items;
    // Binding again replaces the earlier binding and reads the new storage at once. The store must
    // have no effect from here on, which the next write to it checks.
    vm.bindDraft(ComposerDraftAccess{[&] { return text; }, [&](const QString& t) { text = t; }, [&] { return items; },
                                     [&](const QList<LocalFileAttachment>& a) { items = a; }});
    EXPECT_EQ(vm.draft(), QStringLiteral("kept by the pane"));
    store.setText(id, QStringLiteral("no longer bound"));
    EXPECT_EQ(vm.draft(), QStringLiteral("kept by the pane"));
    // The draft ends without whitespace, so dictation adds a space first. The result has to appear
    // in text, which shows that writes now go to the new storage.
    vm.insertTranscript(QStringLiteral("and more"));
    EXPECT_EQ(text, QStringLiteral("kept by the pane and more"));
}
