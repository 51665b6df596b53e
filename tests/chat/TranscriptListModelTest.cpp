// The transcript's list model driven through the real reducer: its rows always match a
// fresh projection, it resets only for another thread, the rows' open state goes with their
// ids, and the footer (working row or approval card) and the follow requests track the
// thread.
#include "chat/ThreadEventReducer.h"
#include "chat/TranscriptListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;
namespace E = ChatEngineEvents;

namespace {

using K = ChatItem::Kind;

ChatItem item(const QString& id, K kind, const QString& text = {}, bool streaming = false)
{
    ChatItem i;
    i.id = id;
    i.kind = kind;
    i.text = text;
    i.streaming = streaming;
    if (kind == K::tool || kind == K::command) {
        i.title = QStringLiteral("Read");
        i.status = ChatItemStatus::inProgress;
    }
    return i;
}

// A thread under the reducer's rules, as a thread pane keeps it.
struct Conversation {
    ChatThread thread{CodingAgent::claude};
    ChatItemIndex index;
    qint64 clock = 1'700'000'000'000;
    int ids = 0;

    void apply(const ChatEngineEvent& event)
    {
        reduceEngineEvent(thread, index, event, false, QDateTime::fromMSecsSinceEpoch(++clock, Qt::UTC),
                          [this] { return QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-%1}")
                                                                .arg(++ids, 12, 10, QLatin1Char('0'))); });
    }
    void upsert(const ChatItem& i) { apply(E::Upsert{i}); }
};

void expectRowsMatch(const TranscriptListModel& model, const ChatThread& thread)
{
    const TranscriptProjection fresh = TranscriptProjection::build(thread.items());
    ASSERT_EQ(model.rowCount(), fresh.rows.size());
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariantMap& map = model.rows().at(r);
        const TranscriptRow& row = fresh.rows.at(r);
        ASSERT_EQ(map.value("key").toString(), row.id()) << r;
        ASSERT_EQ(map.value("kind").toString(), rawValue(row.kind)) << r;
        if (row.kind == TranscriptRow::Kind::work) {
            const QVariantList entries = map.value("entries").toList();
            ASSERT_EQ(entries.size(), row.items.size()) << r;
            for (qsizetype e = 0; e < entries.size(); ++e)
                ASSERT_EQ(entries.at(e).toMap().value("text").toString(), row.items.at(e).text);
        } else {
            ASSERT_EQ(map.value("text").toString(), row.item().text) << r;
            ASSERT_EQ(map.value("streaming").toBool(), row.item().streaming) << r;
        }
    }
}

} // namespace

TEST(TranscriptListModel, RandomEventsKeepRowsEqualToAFreshProjectionWithoutResets)
{
    TranscriptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    TranscriptRowState& state = *model.rowState();

    for (quint32 seed : {1u, 7u, 42u}) {
        QRandomGenerator random(seed);
        Conversation chat;
        model.setThread(chat.thread);
        ASSERT_EQ(resets, 1) << "a switch resets once";
        resets = 0;
        QSet<QString> expanded;      // what the user opened, by item id
        QSet<QString> showingAll;    // by group row id
        QStringList known;
        QString streamingID;

        for (int step = 0; step < 300; ++step) {
            const int roll = int(random.bounded(100));
            if (roll < 30 && !streamingID.isEmpty()) {
                chat.apply(E::Delta{streamingID, QStringLiteral(" more")});
            } else if (roll < 45) {
                // Text arriving between tool calls.
                streamingID = QStringLiteral("a%1").arg(step);
                chat.upsert(item(streamingID, random.bounded(2) ? K::assistant : K::reasoning, {}, true));
                known << streamingID;
            } else if (roll < 65) {
                const QString id = QStringLiteral("t%1").arg(step);
                chat.upsert(item(id, random.bounded(3) ? K::tool : K::command, QStringLiteral("out")));
                known << id;
            } else if (roll < 72) {
                const QString id = QStringLiteral("u%1").arg(step);
                chat.upsert(item(id, K::user, QStringLiteral("question %1").arg(step)));
                known << id;
            } else if (roll < 82 && !known.isEmpty()) {
                // An upsert that changes an item's kind, wherever it sits.
                const QString id = known.at(random.bounded(int(known.size())));
                static const K kinds[] = {K::assistant, K::tool, K::command, K::reasoning, K::user, K::note};
                chat.upsert(item(id, kinds[random.bounded(6)], QStringLiteral("again %1").arg(step)));
                if (id == streamingID)
                    streamingID.clear();
            } else if (roll < 85) {
                chat.apply(E::Error{QStringLiteral("failed at %1").arg(step)});
            } else if (roll < 95 && model.rowCount() > 0) {
                // The user opens or closes a row.
                const QVariantMap row = model.rows().at(random.bounded(model.rowCount()));
                const QString key = row.value("key").toString();
                if (row.value("kind") == QLatin1String("work")) {
                    const bool on = !state.showingAll(key);
                    state.setShowingAll(key, on);
                    on ? void(showingAll.insert(key)) : void(showingAll.remove(key));
                } else {
                    const QString id = row.value("itemID").toString();
                    const bool on = !state.expanded(id);
                    state.setExpanded(id, on);
                    on ? void(expanded.insert(id)) : void(expanded.remove(id));
                }
                continue;
            } else {
                chat.apply(E::Finished{true});
                streamingID.clear();
            }
            model.setThread(chat.thread);
            ASSERT_NO_FATAL_FAILURE(expectRowsMatch(model, chat.thread)) << "seed " << seed << " step " << step;
            ASSERT_EQ(resets, 0) << "no reset without a switch, step " << step;

            // Open state stays with ids still shown and is gone for ids that left.
            QSet<QString> groups, items;
            for (const TranscriptRow& row : model.projection().rows) {
                if (row.kind == TranscriptRow::Kind::work)
                    groups.insert(row.id());
                for (const ChatItem& i : row.items)
                    items.insert(i.id);
            }
            expanded.intersect(items);
            showingAll.intersect(groups);
            for (const QString& id : items)
                ASSERT_EQ(state.expanded(id), expanded.contains(id)) << id.toStdString();
            for (const QString& id : groups)
                ASSERT_EQ(state.showingAll(id), showingAll.contains(id)) << id.toStdString();
        }
    }
}

TEST(TranscriptListModel, ADeltaChangesOneRowAndANewItemInsertsAtItsPlace)
{
    Conversation chat;
    chat.upsert(item("u1", K::user, "hi"));
    chat.upsert(item("a1", K::assistant, "Hel", true));
    chat.upsert(item("t1", K::tool, "out"));
    TranscriptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setThread(chat.thread);
    model.rowState()->setExpanded("a1", true);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    chat.apply(E::Delta{"a1", "lo"});
    model.setThread(chat.thread);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());

    // The answer becomes a tool call: it joins the work group, whose row now starts at it.
    changed.clear();
    chat.upsert(item("a1", K::tool, "now a call"));
    model.setThread(chat.thread);
    expectRowsMatch(model, chat.thread);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rows().at(1).value("key").toString(), "work-a1");
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1) << "inserted at its place, not appended";
    EXPECT_TRUE(model.rowState()->expanded("a1")) << "the item's open state goes with its id";

    // A new user item before nothing changes nothing before it.
    changed.clear();
    chat.upsert(item("u2", K::user, "again"));
    model.setThread(chat.thread);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(model.rows().at(2).value("key").toString(), "u2");
}

TEST(TranscriptListModel, ASwitchResetsStartsPinnedAndDropsOpenState)
{
    Conversation one, two;
    one.upsert(item("u1", K::user, QString(700, u'x')));
    two.upsert(item("u1", K::user, "short"));
    TranscriptListModel model;
    model.setThread(one.thread);
    EXPECT_TRUE(model.rows().at(0).value("isLong").toBool());
    model.rowState()->setExpanded("u1", true);
    model.updateGeometry(0, 400, 2000);
    ASSERT_FALSE(model.pinned());

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy switched(&model, &TranscriptListModel::threadSwitched);
    QSignalSpy follow(&model, &TranscriptListModel::followRequested);
    model.setThread(two.thread);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(switched.size(), 1);
    EXPECT_TRUE(model.pinned());
    EXPECT_FALSE(model.rowState()->expanded("u1")) << "the same id in another thread starts closed";
    EXPECT_FALSE(model.rows().at(0).value("isLong").toBool());
    EXPECT_TRUE(follow.isEmpty()) << "the view goes to the end on the switch itself";
}

TEST(TranscriptListModel, FollowsOnlyWhilePinnedInstantWhileBusy)
{
    Conversation chat;
    chat.upsert(item("a1", K::assistant, "x", true));
    chat.thread.setStatus(ChatThreadStatus::running);
    TranscriptListModel model;
    model.setThread(chat.thread);
    QSignalSpy follow(&model, &TranscriptListModel::followRequested);

    model.updateGeometry(1000 - 400 - 56, 400, 1000); // 56 from the end
    chat.apply(E::Delta{"a1", "y"});
    model.setThread(chat.thread);
    ASSERT_EQ(follow.size(), 1);
    EXPECT_FALSE(follow.at(0).at(0).toBool()) << "at once while busy";

    model.updateGeometry(1000 - 400 - 57, 400, 1000); // 57 from the end
    chat.apply(E::Delta{"a1", "z"});
    model.setThread(chat.thread);
    EXPECT_EQ(follow.size(), 1) << "scrolled up: the place is kept";

    model.updateGeometry(600, 400, 1000);
    chat.apply(E::Finished{true});
    model.setThread(chat.thread);
    ASSERT_EQ(follow.size(), 2);
    EXPECT_TRUE(follow.at(1).at(0).toBool()) << "the end of the turn eases out";

    // A change that moves no count, no status and no card does not scroll.
    chat.thread.editItem(0, [](ChatItem& i) { i.detail = QStringLiteral("d"); });
    chat.thread.setUpdatedAt(chat.thread.updatedAt().addMSecs(1));
    model.setThread(chat.thread);
    EXPECT_EQ(follow.size(), 2);
}

TEST(TranscriptListModel, EachCardHandsOnOnlyItsOwnDecisions)
{
    Conversation chat;
    chat.thread.setStatus(ChatThreadStatus::running);
    TranscriptListModel model;
    model.setThread(chat.thread);
    EXPECT_TRUE(model.showsWorkingRow());

    PendingToolApproval first;
    first.id = "call-1";
    first.title = "Run a command";
    first.detail = QString();
    first.risk = ToolApprovalRisk::command;
    first.impact = "Runs in the workspace.";
    first.arguments = QString(5000, u'a') + QStringLiteral("END");
    PendingToolApproval second = first;
    second.id = "call-2";
    second.arguments.reset();
    second.detail = "ls -la /tmp";
    QSignalSpy follow(&model, &TranscriptListModel::followRequested);
    model.setApprovals({first});
    EXPECT_FALSE(model.showsWorkingRow());
    EXPECT_EQ(follow.size(), 1) << "the card's arrival is followed";
    model.setApprovals({first, second});
    EXPECT_EQ(follow.size(), 2) << "and so is a second card's";
    const QVariantList cards = model.approvalMaps();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap().value("id").toString(), "call-1") << "oldest first";
    EXPECT_EQ(cards[0].toMap().value("caption").toString(), "COMMAND");
    EXPECT_EQ(cards[0].toMap().value("fullCall").toString(), *first.arguments) << "the whole call, not a summary";
    EXPECT_EQ(cards[1].toMap().value("fullCall").toString(), "Run a command\n\nls -la /tmp")
        << "without arguments the whole call is the title and the detail";

    QList<std::pair<QString, ToolApprovalDecision>> decisions;
    QObject::connect(&model, &TranscriptListModel::approvalDecided,
                     [&](const QString& id, ToolApprovalDecision d) { decisions.append({id, d}); });
    model.decide("call-2", "denyAndStop");
    model.decide("call-1", "DenyAndStop");
    model.decide("call-9", "allowOnce");
    model.decide("call-1", "allowForSession");
    using D = ToolApprovalDecision;
    EXPECT_EQ(decisions, (QList<std::pair<QString, D>>{{"call-2", D::denyAndStop}, {"call-1", D::allowForSession}}))
        << "unknown words and ids of no card are dropped";

    // The full call opens per card, and a card that goes takes its open state with it.
    model.setApprovalCallShown("call-2", true);
    model.setApprovalCallShown("call-9", true);
    EXPECT_FALSE(model.approvalCallShown("call-1"));
    EXPECT_TRUE(model.approvalCallShown("call-2"));
    EXPECT_FALSE(model.approvalCallShown("call-9"));
    EXPECT_TRUE(model.approvalMaps()[1].toMap().value("callShown").toBool());
    model.setApprovals({first});
    model.setApprovals({first, second});
    EXPECT_FALSE(model.approvalCallShown("call-2"));

    model.setApprovals({});
    EXPECT_TRUE(model.showsWorkingRow());
    model.decide("call-1", "allowOnce");
    EXPECT_EQ(decisions.size(), 2) << "no card, no decision";
}
