// A conversation captured for another agent: rendering, cleaning, trimming to the budget
// (in characters and in bytes), and delivery to a thread or terminal pane.
#include "panes/store/HandoffDraft.h"
#include "panes/store/SessionStore.h"

#include "ThreadSessionFixture.h"

#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// The last three stay absent unless given, which is not the same as empty: the rendering cases
// rely on passing an empty title as well as none.
ChatItem item(ChatItem::Kind kind, const QString& text, std::optional<QString> title = std::nullopt,
              std::optional<QString> toolName = std::nullopt, std::optional<QString> detail = std::nullopt)
{
    ChatItem i;
    i.id = QUuid::createUuid().toString();
    i.kind = kind;
    i.text = text;
    i.title = std::move(title);
    i.toolName = std::move(toolName);
    i.detail = std::move(detail);
    return i;
}

// Counts characters as a reader sees them, not QString's UTF-16 units. The finder starts at 0 and
// returns -1 past the end, so an empty text counts 0.
int graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString repeated(const QString& unit, int times)
{
    QString out;
    // Reserved once, since some texts here run to tens of thousands of repeats.
    out.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Taken from the code under test, so the checks on what follows the notice do not depend on its
// length.
const QString kNotice = HandoffDraft::trimNotice();

TEST(HandoffRender, EveryKindWithItsLabelOrNothing)
{
    using K = ChatItem::Kind;
    // An absent `expected` means the item is left out entirely, which differs from rendering as an
    // empty string.
    struct Case {
        const char* name;
        ChatItem item;
        std::optional<QString> expected;
    };
    // For tools the label is the title, then the tool name, then "work", and an empty title counts
    // as none. The body is the detail unless that is blank, then the text. With no body the label
    // stands alone, as in "[ls]".
    const QList<Case> cases = {
        {"user trimmed", item(K::user, QStringLiteral("  fix it \n")), QStringLiteral("**Builder:** fix it")},
        {"empty user", item(K::user, QStringLiteral(" \n ")), std::nullopt},
        {"assistant", item(K::assistant, QStringLiteral("done")), QStringLiteral("**Assistant:** done")},
        {"empty assistant", item(K::assistant, QString()), std::nullopt},
        {"reasoning", item(K::reasoning, QStringLiteral("hm")), QStringLiteral("**Thinking:** hm")},
        {"error", item(K::error, QStringLiteral("boom")), QStringLiteral("**Error:** boom")},
        {"empty error", item(K::error, QStringLiteral("\t")), std::nullopt},
        {"note", item(K::note, QStringLiteral(" resumed ")), QStringLiteral("(resumed)")},
        {"empty note", item(K::note, QString()), std::nullopt},
        {"tool: title wins, detail over text",
         item(K::tool, QStringLiteral("out"), QStringLiteral("Read"), QStringLiteral("read_file"), QStringLiteral(" a.txt ")),
         QStringLiteral("[Read] a.txt")},
        {"tool: tool name when no title, blank detail gives the text",
         item(K::tool, QStringLiteral(" out "), std::nullopt, QStringLiteral("grep"), QStringLiteral("  \n")),
         QStringLiteral("[grep] out")},
        {"tool: empty title falls back", item(K::tool, QString(), QString(), QStringLiteral("ls")), QStringLiteral("[ls]")},
        {"bare tool", item(K::tool, QString()), QStringLiteral("[work]")},
        {"command", item(K::command, QStringLiteral("ok\n"), QStringLiteral("make")), QStringLiteral("[make] ok")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandoffDraft::renderItem(c.item), c.expected) << c.name;
}

TEST(HandoffRender, TranscriptSkipsSilentItems)
{
    using K = ChatItem::Kind;
    // A blank assistant message vanishes, while a tool without any content still leaves "[work]".
    // The surviving parts are joined by one blank line, with no gap for the dropped one.
    const QList<ChatItem> items = {item(K::user, QStringLiteral("hi")), item(K::assistant, QStringLiteral(" ")),
                                   item(K::tool, QString()), item(K::assistant, QStringLiteral("hello"))};
    EXPECT_EQ(HandoffDraft::renderTranscript(items),
              QStringLiteral("**Builder:** hi\n\n[work]\n\n**Assistant:** hello"));
    EXPECT_EQ(HandoffDraft::renderTranscript({item(K::assistant, QString())}), QString());
    EXPECT_EQ(HandoffDraft::renderTranscript({}), QString());
}

TEST(HandoffClean, LineEndsBlankRunsAndIndentation)
{
    // The first case step by step: the three CRLFs become line feeds, the spaces around b go, and
    // the two blank lines shrink to one, giving "a\n\nb". A lone carriage return ends a line too,
    // as the third case shows.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("a\r\n\r\n\r\n b "), QStringLiteral("a\n\nb")},
        {QStringLiteral("\n\n  x\t\n\r\r\ry  \n\n"), QStringLiteral("x\n\ny")},
        {QStringLiteral("one\rtwo"), QStringLiteral("one\ntwo")},
        {QStringLiteral(" \t \n "), QString()},
    };
    for (const auto& [raw, clean] : cases)
        EXPECT_EQ(HandoffDraft::cleanTerminalText(raw), clean) << raw.toStdString();
}

TEST(HandoffTrim, BudgetCountsGraphemeClusters)
{
    // A family emoji is one character made of seven code points; "\r\n" is one as well.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    ASSERT_EQ(graphemes(family), 1);
    // One emoji cluster, 98 letters and the line end, itself a single cluster, make 100.
    const QString line = family + repeated(QStringLiteral("x"), 98) + QStringLiteral("\r\n"); // 100 characters
    // 480 lines make 48000. Chopping two code units removes the last "\r\n", one character, and
    // the "y" puts one back. The text now also ends in something that trimming cannot strip.
    const QString exact = repeated(line, 480).chopped(2) + QStringLiteral("y");                 // 48000
    ASSERT_EQ(graphemes(exact), HandoffDraft::kBudget);

    // The byte cap is set out of reach so that only the character budget decides.
    const QString small = HandoffDraft::trimToBudget(exact, 48000, 1 << 30);
    EXPECT_EQ(small, exact) << "exactly the budget is kept whole";

    // One character over the budget. Dropping the "w" alone would be enough, but the cut then
    // moves on to the next line break, so the rest of the first line goes with it.
    const QString over = QStringLiteral("w") + exact;
    const QString trimmed = HandoffDraft::trimToBudget(over, 48000, 1 << 30);
    ASSERT_TRUE(trimmed.startsWith(kNotice));
    // The cut line goes whole: what is left starts at the second line.
    EXPECT_EQ(trimmed.mid(kNotice.size()), exact.mid(line.size()));
}

TEST(HandoffTrim, TailWithoutBreakAndSecondPass)
{
    // 60 characters against a budget of 10: the last ten remain, five times "ab". Moving on to a
    // line break here would leave nothing.
    const QString text = repeated(QStringLiteral("ab"), 30);
    const QString tail = HandoffDraft::trimToBudget(text, 10);
    EXPECT_EQ(tail, kNotice + repeated(QStringLiteral("ab"), 5)) << "a tail without a line break is kept whole";

    // Trimming again with the same budget keeps exactly one notice, whether the cut falls
    // inside the old notice or after it.
    const QString lines = repeated(QStringLiteral("line of text\n"), 40);
    // Each line has 13 characters, so the first pass keeps 1, 4 and 15 whole lines for these
    // budgets.
    for (int budget : {20, 60, 200}) {
        const QString once = HandoffDraft::trimToBudget(lines, budget);
        const QString twice = HandoffDraft::trimToBudget(once, budget);
        // The wording is spelled out here, so a notice left over from the first pass is found even
        // in the middle of the text.
        EXPECT_EQ(twice.count(QStringLiteral("(Earlier conversation trimmed.)")), 1) << budget;
        EXPECT_TRUE(twice.startsWith(kNotice)) << budget;
        // The budget covers the conversation only; the notice comes on top.
        EXPECT_LE(graphemes(twice.mid(kNotice.size())), budget) << budget;
    }
    // A text within the budget is only stripped of the space around it and gets no notice.
    EXPECT_EQ(HandoffDraft::trimToBudget(QStringLiteral("  short \n")), QStringLiteral("short"));
}

TEST(HandoffTrim, WideScriptsStayUnderTheArgumentByteCap)
{
    // 48000 characters of CJK are 144000 bytes, of emoji 192000: past what one argument may
    // carry. Whole lines go from the start until the text fits, behind one notice.
    const QString cjkLine = repeated(QStringLiteral("漢"), 99) + QLatin1Char('\n');
    const QString emojiLine = repeated(QStringLiteral("\U0001F600"), 99) + QLatin1Char('\n');
    for (const QString& line : {cjkLine, emojiLine}) {
        // Without the final line feed this is 47999 characters, just inside the character budget.
        // Any cut below is therefore due to the byte cap.
        const QString text = repeated(line, 480).trimmed();
        const QString trimmed = HandoffDraft::trimToBudget(text);
        EXPECT_LT(trimmed.toUtf8().size(), HandoffDraft::kMaxBytes);
        ASSERT_TRUE(trimmed.startsWith(kNotice));
        const QString body = trimmed.mid(kNotice.size());
        // What is kept must be an unbroken tail of the original.
        EXPECT_TRUE(text.endsWith(body));
        EXPECT_TRUE(text.mid(0, text.size() - body.size()).endsWith(QLatin1Char('\n'))) << "starts at a whole line";
        // The slack of 1000 bytes leaves room for the notice and one line of at most 397 bytes.
        EXPECT_GT(body.toUtf8().size(), HandoffDraft::kMaxBytes - 1000) << "no more than a line too much went";
        EXPECT_EQ(HandoffDraft::trimToBudget(trimmed), trimmed) << "a second pass changes nothing";
    }

    // One line too long for the cap is cut at a character, never inside a surrogate pair.
    const QString single = repeated(QStringLiteral("\U0001F600"), 40000);
    const QString cut = HandoffDraft::trimToBudget(single);
    EXPECT_LT(cut.toUtf8().size(), HandoffDraft::kMaxBytes);
    // These three bytes are the replacement character, which toUtf8() writes for half a surrogate
    // pair.
    EXPECT_FALSE(cut.toUtf8().contains("\xEF\xBF\xBD"));
    EXPECT_TRUE(single.endsWith(cut.mid(kNotice.size())));
}

TEST(HandoffAsk, TrimmedOrDefault)
{
    EXPECT_EQ(HandoffDraft::askOrDefault(QStringLiteral("  review it \n")), QStringLiteral("review it"));
    EXPECT_EQ(HandoffDraft::askOrDefault(QStringLiteral(" \n\t")), QStringLiteral("Continue from here."));
}

TEST(HandoffDestinations, NeitherShellNorSource)
{
    const QList<CodingAgent> all(CodingAgent::allCases().begin(), CodingAgent::allCases().end());
    const QList<CodingAgent> eligible = HandoffDraft::eligibleDestinations(CodingAgent::codex, all);
    // Two go: the shell and the source itself.
    EXPECT_EQ(eligible.size(), all.size() - 2);
    EXPECT_FALSE(eligible.contains(CodingAgent::codex));
    EXPECT_FALSE(eligible.contains(CodingAgent::shell));
    EXPECT_EQ(eligible.first(), CodingAgent::claude);
    // With the shell as the source only one agent is barred, and the order of the list passed in
    // is kept.
    EXPECT_EQ(HandoffDraft::eligibleDestinations(CodingAgent::shell, {CodingAgent::gemini, CodingAgent::claude}),
              (QList<CodingAgent>{CodingAgent::gemini, CodingAgent::claude}));
}

TEST(HandoffCapture, TerminalTextDecodedCleanedAndTrimmed)
{
    Workspace workspace = workspaceAt(QStringLiteral("~/proj"));
    const QUuid pane = QUuid::createUuid();
    const HandoffDraft draft = HandoffDraft::fromTerminalText("$ make\r\n\r\n\r\n  ok  \n", pane, CodingAgent::gemini,
                                                              QStringLiteral("Gemini CLI 2"), workspace);
    EXPECT_EQ(draft.transcript, QStringLiteral("$ make\n\nok"));
    EXPECT_EQ(draft.sourcePaneID, pane);
    EXPECT_EQ(draft.source, CodingAgent::gemini);
    EXPECT_EQ(draft.sourceTitle, QStringLiteral("Gemini CLI 2"));
    EXPECT_EQ(draft.workspaceID, workspace.id());
    // The workspace was given as "~/proj", but its id does not start with the tilde.
    EXPECT_FALSE(draft.workspaceID.startsWith(QLatin1Char('~')));
    EXPECT_FALSE(draft.id.isNull());

    // 0xC3 opens a two-byte sequence and 0x28 cannot continue it. One bad byte empties the whole
    // transcript; the valid text around it is not kept.
    const HandoffDraft broken = HandoffDraft::fromTerminalText("ok \xC3\x28 bytes", pane, CodingAgent::gemini,
                                                               QString(), workspace);
    EXPECT_EQ(broken.transcript, QString()) << "bytes that do not decode give nothing";
    // Every capture gets an id of its own, even from the same pane.
    EXPECT_NE(broken.id, draft.id);
}

class HandoffThreadTest : public ThreadSessionFixture {};

TEST_F(HandoffThreadTest, CapturesRenderedItemsProviderAndTitle)
{
    auto session = make(std::nullopt, CodingAgent::codex);
    // Captured before any turn: there is no transcript yet, and the title falls back to "Thread".
    HandoffDraft draft = HandoffDraft::fromThread(*session, workspace);
    EXPECT_EQ(draft.sourceTitle, QStringLiteral("Thread")) << "a thread still called New chat";
    EXPECT_EQ(draft.transcript, QString());
    EXPECT_EQ(draft.source, CodingAgent::codex);
    EXPECT_EQ(draft.sourcePaneID, paneID);

    sendTurn(*session, QStringLiteral("  make it faster "));
    draft = HandoffDraft::fromThread(*session, workspace);
    EXPECT_EQ(draft.transcript, QStringLiteral("**Builder:** make it faster"));
    EXPECT_EQ(draft.workspaceID, workspace.id());
    session->stop();
    drain();
}

// Delivery through a store whose terminals and thread engines are stand-ins.
class HandoffDeliveryTest : public ThreadSessionFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, because services() below belongs to it.
        ThreadSessionFixture::SetUp();
        SessionStoreServices s;
        // The factory is shared with the store, so the tests can look at the terminals it made.
        s.terminals = terminals;
        s.threads = services();
        store = std::make_unique<SessionStore>(std::nullopt, std::move(s));
    }
    void TearDown() override
    {
        // Panes are closed and the pending work drained while the store still exists.
        store->closeAll(true);
        drain();
    }

    // No source title is set, so anything shown about the origin has to come from the agent.
    HandoffDraft draftFrom(const QUuid& source, CodingAgent agent = CodingAgent::claude) const
    {
        HandoffDraft draft;
        draft.id = QUuid::createUuid();
        draft.sourcePaneID = source;
        draft.workspaceID = workspace.id();
        draft.source = agent;
        draft.transcript = QStringLiteral("**Builder:** hi");
        return draft;
    }

    // Opening a terminal does not put it in the layout here; the ledger entry does. Without it
    // there would be no place beside the source to check.
    LiveTerminal* openPlaced(CodingAgent agent)
    {
        LiveTerminal* terminal = store->openTerminal(agent, workspace);
        store->mutateLedger([&](TabLedger& l) { l.insertSession(workspace.id(), SplitAxis::vertical, terminal->id()); });
        return terminal;
    }

    std::shared_ptr<FakeTerminalFactory> terminals = std::make_shared<FakeTerminalFactory>();
    std::unique_ptr<SessionStore> store;
    // Quotes, a command substitution, characters outside ASCII and a final line feed: anything
    // that quotes, expands or trims the packet on its way changes it visibly.
    const QString packet = QStringLiteral("Handed over:\n'quoted' \"and\" $(not run) 漢字 \U0001F600\n");
};

TEST_F(HandoffDeliveryTest, OtherAgentsOpenATerminalBesideTheSource)
{
    LiveTerminal* source = openPlaced(CodingAgent::claude);
    openPlaced(CodingAgent::gemini);
    openPlaced(CodingAgent::gemini);
    // The source is not focused; the destination must still land beside it.
    ASSERT_NE(store->focusedPaneID(workspace), source->id());

    store->performHandoff(packet, draftFrom(source->id()), CodingAgent::gemini, workspace);
    FakeTerminal* opened = terminals->last();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->launch().agent, CodingAgent::gemini);
    // Two Gemini terminals are open already, so this is the third; the Claude one does not count.
    EXPECT_EQ(opened->launch().ordinal, 3);
    // The draft carries no title, so the name is that of the source agent.
    EXPECT_EQ(opened->launch().workTitle, QStringLiteral("Handoff from Claude Code"));
    EXPECT_EQ(opened->launch().initialPrompt, packet) << "the packet byte for byte";
    EXPECT_EQ(store->focusedPaneID(workspace), opened->id());
    // Directly after the source, not at the end of the row or beside the focused pane.
    const QList<QUuid> order = store->ledger().activeTab(workspace.id())->root().sessionIDs();
    EXPECT_EQ(order.indexOf(opened->id()), order.indexOf(source->id()) + 1);
    EXPECT_EQ(store->sessions().size(), 4);
}

TEST_F(HandoffDeliveryTest, ChatAgentsOpenAThreadWhoseFirstTurnCarriesThePacket)
{
    // The source is a terminal itself, which accounts for the single one counted at the end.
    LiveTerminal* source = openPlaced(CodingAgent::shell);
    for (CodingAgent destination : {CodingAgent::claude, CodingAgent::codex}) {
        store->performHandoff(packet, draftFrom(source->id(), CodingAgent::gemini), destination, workspace);
        drain();
        ThreadSession* thread = store->threads().last();
        EXPECT_EQ(thread->thread().provider(), destination);
        ASSERT_EQ(thread->thread().items().size(), 1);
        EXPECT_EQ(thread->thread().items().first().kind, ChatItem::Kind::user);
        // A thread's message is trimmed, so the final line feed goes, whereas a terminal gets the
        // packet unchanged.
        EXPECT_EQ(thread->thread().items().first().text, packet.trimmed());
        ASSERT_TRUE(engines->last());
        EXPECT_EQ(engines->last()->agent, destination);
        // Exactly one request: the packet is sent at once, and only once.
        EXPECT_EQ(engines->last()->requests.size(), 1);
        thread->stop();
        drain();
    }
    EXPECT_EQ(terminals->made.size(), 1) << "no terminal for a chat agent";
}

TEST_F(HandoffDeliveryTest, AClosedSourceStillOpensTheDestination)
{
    LiveTerminal* source = openPlaced(CodingAgent::claude);
    const QUuid sourceID = source->id();
    // The draft below still names this pane, though it no longer exists.
    store->closePane(sourceID);
    store->performHandoff(packet, draftFrom(sourceID), CodingAgent::amp, workspace);
    // The closed source is gone from the list, so the one session left is the destination, which
    // also takes the focus.
    ASSERT_EQ(store->sessions().size(), 1);
    EXPECT_EQ(store->sessions().first()->agent(), CodingAgent::amp);
    EXPECT_EQ(store->focusedPaneID(workspace), store->sessions().first()->id());
}

} // namespace
} // namespace qv::test
