// "messages.json" on real temporary files: what the records read and write, the store's
// order, stamping and pruning, removal, and the read-only state.
#include "agents/messaging/AgentMessageStore.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QUuid kScout = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid kScribe = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001"));
const QUuid kThread = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000AA"));

QDateTime at(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(1'714'555'800 + secs, Qt::UTC);
}

AgentMessage message(const AgentMessage::Party& from, const QUuid& to, const QString& text, qint64 secs = 0)
{
    AgentMessage m;
    m.id = QUuid::createUuid();
    m.from = from;
    m.fromName = from.isBuilder() ? QString() : QStringLiteral("Scout");
    m.to = to;
    m.text = text;
    m.createdAt = at(secs);
    return m;
}

class AgentMessageStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString storeFile() const { return dir.filePath(QStringLiteral("messages.json")); }
    std::unique_ptr<AgentMessageStore> open() { return std::make_unique<AgentMessageStore>(storeFile()); }
    QJsonArray stored() const { return QJsonDocument::fromJson(readAll(storeFile())).array(); }
    QStringList texts(const QList<AgentMessage>& messages) const
    {
        QStringList out;
        for (const AgentMessage& m : messages)
            out << m.text;
        return out;
    }
};

TEST_F(AgentMessageStoreTest, WritesOwnerOnlyWithSortedKeysAndReadsBackWhatItWrote)
{
    auto store = open();
    AgentMessage fromBuilder = message(AgentMessage::Party::builder(), kScout, QStringLiteral("Look at the logs."));
    fromBuilder.createdAt = at(0).addMSecs(750); // the fraction is not stored
    AgentMessage fromAgent = message(AgentMessage::Party::agent(kScout), kScribe, QStringLiteral("Done: see work/notes.md"), 1);
    fromAgent.hop = 2;
    fromAgent.originThreadID = kThread;

    const mode_t oldMask = ::umask(0);
    ASSERT_TRUE(store->append(fromBuilder));
    ::umask(oldMask);
    ASSERT_TRUE(store->append(fromAgent));
    EXPECT_EQ(modeOf(storeFile()), 0600u) << "created private even under a permissive umask";

    const QByteArray bytes = readAll(storeFile());
    EXPECT_LT(bytes.indexOf("\"createdAt\""), bytes.indexOf("\"from\"")) << bytes.constData();
    EXPECT_LT(bytes.indexOf("\"from\""), bytes.indexOf("\"fromName\""));
    EXPECT_LT(bytes.indexOf("\"hop\""), bytes.indexOf("\"id\""));
    const QJsonObject first = stored().at(0).toObject();
    EXPECT_EQ(first.value(u"from").toObject(), (QJsonObject{{"kind", "builder"}})) << "a builder has no id";
    EXPECT_EQ(first.value(u"fromName").toString(QStringLiteral("absent")), QString()) << "written even when empty";
    EXPECT_EQ(first.value(u"hop"), QJsonValue(0)) << "written even when 0";
    EXPECT_FALSE(first.contains(u"deliveredAt"));
    EXPECT_FALSE(first.contains(u"originThreadID"));
    EXPECT_EQ(first.value(u"createdAt").toString(), QStringLiteral("2024-05-01T09:30:00Z"));
    const QJsonObject second = stored().at(1).toObject();
    EXPECT_EQ(second.value(u"from").toObject(),
              (QJsonObject{{"kind", "agent"}, {"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}));
    EXPECT_EQ(second.value(u"originThreadID").toString(), QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000AA"));

    auto reopened = open();
    EXPECT_EQ(reopened->lastPersistenceError(), std::nullopt);
    ASSERT_EQ(reopened->messages().size(), 2);
    fromBuilder.createdAt = at(0);
    EXPECT_EQ(reopened->messages().at(0), fromBuilder);
    EXPECT_EQ(reopened->messages().at(1), fromAgent);
}

// One element per row, checked through the store's own salvaging load.
TEST_F(AgentMessageStoreTest, ReadsEachElementByTheStoredFileRules)
{
    const QByteArray ids = R"("id": "0a1b2c3d-0000-4000-8000-00000000000b", "to": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f")";
    struct Case {
        const char* label;
        QByteArray element;
        bool loads;
    };
    const Case cases[] = {
        {"builder with a stray id", R"("from": {"kind": "builder", "id": "0A1B2C3D-0000-4000-8000-000000000001"}, "text": "hi")", true},
        {"agent party", R"("from": {"kind": "agent", "id": "0A1B2C3D-0000-4000-8000-000000000001"}, "text": "hi")", true},
        {"agent party without id", R"("from": {"kind": "agent"}, "text": "hi")", false},
        {"unknown party", R"("from": {"kind": "robot"}, "text": "hi")", false},
        {"no text", R"("from": {"kind": "builder"})", false},
        {"text of another type", R"("from": {"kind": "builder"}, "text": 7)", false},
        {"no from", R"("text": "hi")", false},
        {"offset date", R"("from": {"kind": "builder"}, "text": "hi", "createdAt": "2024-05-01T11:30:00+02:00")", true},
        {"fraction of a second", R"("from": {"kind": "builder"}, "text": "hi", "createdAt": "2024-05-01T09:30:00.5Z")", false},
        {"hop with a fraction", R"("from": {"kind": "builder"}, "text": "hi", "hop": 1.5)", false},
        {"null delivery", R"("from": {"kind": "builder"}, "text": "hi", "deliveredAt": null, "extra": [1])", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = dir.filePath(QStringLiteral("case%1").arg(n++));
        QDir().mkpath(folder);
        writeFile(folder + "/messages.json", "[{" + ids + ", " + c.element + "}]");
        AgentMessageStore store(folder + "/messages.json");
        EXPECT_EQ(store.messages().size(), c.loads ? 1 : 0) << c.label;
        EXPECT_EQ(store.lastPersistenceError().has_value(), !c.loads) << c.label;
        if (c.loads)
            EXPECT_EQ(store.messages().first().to, kScout) << "either letter case: " << c.label;
        if (c.loads && QByteArray(c.label) == "offset date")
            EXPECT_EQ(store.messages().first().createdAt, at(0));
    }

    const auto robot = AgentMessage::fromJSON(QJsonDocument::fromJson("{" + ids + R"(, "from": {"kind": "robot"}, "text": "x"})").object());
    ASSERT_FALSE(robot);
    EXPECT_EQ(robot.error().description(), QStringLiteral("from.kind: Unknown message party robot"));
}

TEST_F(AgentMessageStoreTest, MissingKeysTakeTheirDefaultsAndASkippedMessageCostsNoOther)
{
    writeFile(storeFile(), R"([
        {"id": "0A1B2C3D-0000-4000-8000-00000000000B", "from": {"kind": "robot"}, "to": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "beep"},
        {"id": "0A1B2C3D-0000-4000-8000-00000000000C", "from": {"kind": "agent", "id": "0A1B2C3D-0000-4000-8000-000000000001"},
         "to": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "bare"}
    ])");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    auto store = open();
    ASSERT_EQ(store->messages().size(), 1);
    const AgentMessage bare = store->messages().first();
    EXPECT_EQ(bare.text, QStringLiteral("bare"));
    EXPECT_TRUE(bare.fromName.isEmpty());
    EXPECT_EQ(bare.hop, 0);
    EXPECT_TRUE(bare.isPending());
    EXPECT_EQ(bare.originThreadID, std::nullopt);
    EXPECT_GE(bare.createdAt, before) << "the time of reading";
    EXPECT_EQ(bare.createdAt.time().msec(), 0);
    EXPECT_EQ(store->pendingMessages(kScout), QList<AgentMessage>{bare});
    const QStringList setAside = QDir(dir.path()).entryList({QStringLiteral("messages.corrupt-*")});
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_EQ(store->lastPersistenceError(),
              QStringLiteral("1 saved item in messages.json couldn't be read. The original is kept as ") + setAside.first() + ".");

    // The time of reading is kept once written.
    ASSERT_TRUE(store->append(message(AgentMessage::Party::builder(), kScout, QStringLiteral("next"), 0)));
    auto reopened = open();
    ASSERT_EQ(texts(reopened->messages()), (QStringList{"next", "bare"})) << "sorted by time";
    EXPECT_EQ(reopened->messages().last().createdAt, bare.createdAt);
}

TEST_F(AgentMessageStoreTest, KeepsSendingOrderAcrossAReloadForMessagesOfTheSameSecond)
{
    {
        auto store = open();
        // Out of time order on purpose: the load sorts by time, stable within a second.
        struct Sent {
            const char* text;
            int secs;
            int msecs;
        };
        for (const Sent& sent : {Sent{"late", 5, 0}, Sent{"a", 1, 900}, Sent{"b", 1, 100}, Sent{"c", 1, 500}, Sent{"early", 0, 0}}) {
            AgentMessage m = message(AgentMessage::Party::builder(), kScout, QString::fromUtf8(sent.text), sent.secs);
            m.createdAt = m.createdAt.addMSecs(sent.msecs);
            ASSERT_TRUE(store->append(m));
        }
        EXPECT_EQ(texts(store->messages()), (QStringList{"late", "a", "b", "c", "early"})) << "appends keep sending order";
    }
    EXPECT_EQ(texts(open()->messages()), (QStringList{"early", "a", "b", "c", "late"}));
}

TEST_F(AgentMessageStoreTest, StampsOnlyPendingMessagesAndWritesNothingWhenNothingChanges)
{
    auto store = open();
    const AgentMessage first = message(AgentMessage::Party::builder(), kScout, QStringLiteral("one"));
    ASSERT_TRUE(store->append(first));
    ASSERT_TRUE(store->append(message(AgentMessage::Party::agent(kScribe), kScout, QStringLiteral("two"))));
    EXPECT_EQ(store->undeliveredCount(kScribe), 1);

    ASSERT_TRUE(store->markDelivered({first.id, QUuid::createUuid()}, at(10)));
    EXPECT_EQ(store->messages().first().deliveredAt, at(10));
    EXPECT_EQ(texts(store->pendingMessages(kScout)), QStringList{"two"});

    // Nothing left to change: no write, as a missing file shows.
    QFile::remove(storeFile());
    EXPECT_TRUE(store->markDelivered({first.id}, at(20)));
    EXPECT_TRUE(store->markDelivered({}, at(20)));
    EXPECT_TRUE(store->removeMessages(QUuid::createUuid()));
    EXPECT_FALSE(QFile::exists(storeFile()));
    EXPECT_EQ(store->messages().first().deliveredAt, at(10)) << "the first time stays";
}

TEST_F(AgentMessageStoreTest, PrunesTheOldestDeliveredBeyondTwoHundredAndKeepsEveryPendingOne)
{
    QList<AgentMessage> list;
    const AgentMessage ancientPending = message(AgentMessage::Party::builder(), kScout, QStringLiteral("ancient"), -100);
    list << ancientPending;
    for (int i = 0; i < 200; ++i) {
        AgentMessage m = message(AgentMessage::Party::builder(), kScribe, QStringLiteral("d%1").arg(i), i);
        m.deliveredAt = at(i);
        list << m;
    }
    const AgentMessage stamped = message(AgentMessage::Party::builder(), kScout, QStringLiteral("now"), 500);
    list << stamped;
    auto store = open();
    ASSERT_TRUE(store->save(list));

    ASSERT_TRUE(store->markDelivered({stamped.id}, at(600)));
    const QList<AgentMessage>& kept = store->messages();
    ASSERT_EQ(kept.size(), 201);
    EXPECT_EQ(kept.first().text, QStringLiteral("ancient")) << "pending mail is never pruned";
    EXPECT_EQ(kept.at(1).text, QStringLiteral("d1")) << "the oldest delivered one went";
    EXPECT_EQ(kept.last().text, QStringLiteral("now"));
    EXPECT_EQ(stored().size(), 201);
}

TEST_F(AgentMessageStoreTest, RemovesAnAgentsMessagesBothWaysAndKeepsTheBuildersToOthers)
{
    const QUuid other = QUuid::createUuid();
    auto store = open();
    ASSERT_TRUE(store->save({
        message(AgentMessage::Party::agent(kScout), kScribe, QStringLiteral("scout to scribe")),
        message(AgentMessage::Party::agent(kScribe), kScout, QStringLiteral("scribe to scout")),
        message(AgentMessage::Party::builder(), kScout, QStringLiteral("builder to scout")),
        message(AgentMessage::Party::builder(), kScribe, QStringLiteral("builder to scribe")),
        message(AgentMessage::Party::agent(other), kScribe, QStringLiteral("other to scribe")),
    }));
    ASSERT_TRUE(store->removeMessages(kScout));
    EXPECT_EQ(texts(store->messages()), (QStringList{"builder to scribe", "other to scribe"}));
    EXPECT_EQ(texts(open()->messages()), texts(store->messages()));
}

TEST_F(AgentMessageStoreTest, AnUnreadableFileThatCouldNotBeSetAsideMakesTheStoreReadOnly)
{
    const QByteArray damaged = "[{\"id\": ";
    writeFile(storeFile(), damaged);
    qv::test::occupySetAsideNames(dir.path(), QStringLiteral("messages"));
    auto store = open();
    EXPECT_FALSE(store->allowsPersistence());
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->endsWith(QStringLiteral("The original could not be set aside.")));

    int changes = 0;
    QObject::connect(store.get(), &AgentMessageStore::messagesChanged, [&] { ++changes; });
    EXPECT_FALSE(store->append(message(AgentMessage::Party::builder(), kScout, QStringLiteral("lost?"))));
    EXPECT_TRUE(store->messages().isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->lastPersistenceError(),
              QStringLiteral("Agent messages are read-only because the unreadable original could not be preserved."));
    EXPECT_EQ(readAll(storeFile()), damaged);
}

} // namespace
