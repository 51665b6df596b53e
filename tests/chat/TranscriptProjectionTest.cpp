// The transcript projection: which items make rows, how tool work folds into groups whose
// ids survive growth, the counts behind the scroll signal, the cache key, and a property
// run over random item sequences.
#include "chat/TranscriptProjection.h"

#include "ChatEventPrinters.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <map>

using namespace qv;

namespace {

using K = ChatItem::Kind;
using R = TranscriptRow::Kind;

ChatItem item(const QString& id, K kind, const QString& text = QStringLiteral("x"))
{
    ChatItem i;
    i.id = id;
    i.kind = kind;
    i.text = text;
    return i;
}

// "u1 t2 a3" style: the letter picks the kind, the whole word is the id.
QList<ChatItem> items(const char* spec)
{
    QList<ChatItem> out;
    for (const QString& word : QString::fromUtf8(spec).split(u' ', Qt::SkipEmptyParts)) {
        const QChar k = word.front();
        const K kind = k == u'u'   ? K::user
                       : k == u'a' ? K::assistant
                       : k == u'r' ? K::reasoning
                       : k == u't' ? K::tool
                       : k == u'c' ? K::command
                       : k == u'e' ? K::error
                                   : K::note;
        // A trailing "0" marks an empty text, "_" a blank one.
        const QString text = word.endsWith(u'0') ? QString() : word.endsWith(u'_') ? QStringLiteral(" \n\t") : word;
        out.append(item(word, kind, text));
    }
    return out;
}

// "work-t1[t1,c2] a3" describing the rows.
QString shape(const TranscriptProjection& p)
{
    QStringList rows;
    for (const TranscriptRow& row : p.rows) {
        QString s = row.id();
        if (row.kind == R::work) {
            QStringList ids;
            for (const ChatItem& i : row.items)
                ids << i.id;
            s += u'[' + ids.join(u',') + u']';
        } else if (rawValue(row.kind) != rawValue(row.item().kind)) {
            s += QStringLiteral("!kind");
        }
        rows << s;
    }
    return rows.join(u' ');
}

} // namespace

TEST(TranscriptProjection, FoldsToolRunsAndSkipsEmptyText)
{
    const struct {
        const char* items;
        const char* rows;
    } cases[] = {
        {"", ""},
        {"t1 c2 t3", "work-t1[t1,c2,t3]"},
        {"t1 a0 t3", "work-t1[t1,t3]"},
        {"t1 r_ c3", "work-t1[t1,c3]"},
        {"t1 r2 t3", "work-t1[t1] r2 work-t3[t3]"},
        {"u1 t2 t3", "u1 work-t2[t2,t3]"},
        {"u1 a2 e3 n4 c5 u6", "u1 a2 e3 n4 work-c5[c5] u6"},
        {"t1 e2 t3 n4 t5", "work-t1[t1] e2 work-t3[t3] n4 work-t5[t5]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(TranscriptProjection::build(items(c.items))), QString::fromUtf8(c.rows)) << c.items;

    // A single space is text; a blank reasoning row is not, yet keeps its text untrimmed.
    const auto p = TranscriptProjection::build({item(QStringLiteral("a"), K::assistant, QStringLiteral(" ")),
                                                item(QStringLiteral("r"), K::reasoning, QStringLiteral(" why \n"))});
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0].kind, R::assistant);
    EXPECT_EQ(p.rows[1].item().text, QStringLiteral(" why \n"));
}

TEST(TranscriptProjection, CountsEveryItemItsUTF8LengthAndTheTailsAttachments)
{
    QList<ChatItem> list = items("u1 a0 t3");
    list[0].text = QStringLiteral("h\u00e9\u20ac\U0001F600"); // 1 + 2 + 3 + 4 bytes
    list[2].text = QStringLiteral("ok");
    auto p = TranscriptProjection::build(list);
    EXPECT_EQ(p.itemCount, 3);
    EXPECT_EQ(p.transcriptLength, 12);
    EXPECT_EQ(p.tailAttachments, 0);

    ChatItem user = item(QStringLiteral("u9"), K::user);
    user.attachments = {LocalFileAttachment{QStringLiteral("/tmp/a.png"), QStringLiteral("a.png"), false, std::nullopt},
                        LocalFileAttachment{QStringLiteral("/tmp/b.png"), QStringLiteral("b.png"), false, std::nullopt}};
    list.append(user);
    p = TranscriptProjection::build(list);
    EXPECT_EQ(p.tailAttachments, 2);

    const auto empty = TranscriptProjection::build({});
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_EQ(empty.itemCount + empty.transcriptLength + empty.tailAttachments, 0);
}

TEST(TranscriptProjectionCache, RebuildsOnlyWhenTheThreadChanged)
{
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    ChatThread thread(CodingAgent::claude);
    thread.setItems(items("u1 t2"));
    thread.setUpdatedAt(t0);

    TranscriptProjectionCache cache;
    EXPECT_EQ(cache.buildCount(), 0);
    const TranscriptProjection* first = &cache.projection(thread);
    EXPECT_EQ(&cache.projection(thread), first);
    EXPECT_EQ(cache.buildCount(), 1);
    EXPECT_EQ(cache.threadID(), thread.id());

    // Two changes within one millisecond: updatedAt stays, the revision moves.
    thread.appendItemText(QStringLiteral("t2"), u" more");
    thread.setUpdatedAt(t0);
    EXPECT_EQ(cache.projection(thread).transcriptLength, 2 + 2 + 5);
    EXPECT_EQ(cache.buildCount(), 2);

    thread.setUpdatedAt(t0.addMSecs(1));
    cache.projection(thread);
    EXPECT_EQ(cache.buildCount(), 3);

    // Another thread with the same updatedAt and the same items still rebuilds.
    ChatThread other(CodingAgent::claude);
    other.setItems(thread.items());
    other.setUpdatedAt(thread.updatedAt());
    cache.projection(other);
    EXPECT_EQ(cache.buildCount(), 4);
    EXPECT_EQ(cache.threadID(), other.id());
}

TEST(TranscriptScrollSignal, DiffersWhenTextGrowsOrTheTurnChangesState)
{
    auto list = items("u1 a2");
    const auto before = TranscriptProjection::build(list);
    list[1].text += QStringLiteral(" and more");
    const auto after = TranscriptProjection::build(list);
    EXPECT_EQ(after.itemCount, before.itemCount);
    EXPECT_NE(TranscriptScrollSignal::make(after, ChatThreadStatus::running, std::nullopt),
              TranscriptScrollSignal::make(before, ChatThreadStatus::running, std::nullopt));

    const auto running = TranscriptScrollSignal::make(after, ChatThreadStatus::running, std::nullopt);
    EXPECT_EQ(running.status, QStringLiteral("running"));
    EXPECT_EQ(running, TranscriptScrollSignal::make(after, ChatThreadStatus::running, std::nullopt));
    EXPECT_NE(running, TranscriptScrollSignal::make(after, ChatThreadStatus::waiting, QStringLiteral("ap-1")));
    EXPECT_NE(running, TranscriptScrollSignal::make(after, ChatThreadStatus::running, QStringLiteral("ap-1")));
}

// Random sequences of appends, growing texts and upserts that change an item's kind,
// checked after every step against what the rows must be.
TEST(TranscriptProjection, RandomEditsKeepRowsOrderedGroupsStableAndCountsRight)
{
    QRandomGenerator rng(7411);
    const K kinds[] = {K::user, K::assistant, K::reasoning, K::tool, K::command, K::error, K::note};
    for (int run = 0; run < 40; ++run) {
        QList<ChatItem> list;
        for (int step = 0; step < 120; ++step) {
            const int action = int(rng.bounded(10));
            QList<ChatItem> before = list;
            if (list.isEmpty() || action < 5) {
                const K kind = kinds[rng.bounded(7)];
                const QString text = rng.bounded(4) == 0 ? QString() : rng.bounded(4) == 0 ? QStringLiteral("  ") : QStringLiteral("t");
                list.append(item(QStringLiteral("i%1").arg(list.size()), kind, text));
            } else if (action < 8) {
                list.last().text += QStringLiteral("delta");
            } else {
                list[rng.bounded(int(list.size()))].kind = kinds[rng.bounded(7)];
            }

            const TranscriptProjection p = TranscriptProjection::build(list);
            // Every item in at most one row, rows in item order, tools only inside groups.
            std::map<QString, int> position;
            for (int i = 0; i < list.size(); ++i)
                position[list[i].id] = i;
            int last = -1;
            int rowItems = 0;
            for (const TranscriptRow& row : p.rows) {
                ASSERT_FALSE(row.items.isEmpty());
                for (const ChatItem& i : row.items) {
                    ASSERT_GT(position[i.id], last) << "items out of order or repeated";
                    last = position[i.id];
                    ++rowItems;
                    const bool toolish = i.kind == K::tool || i.kind == K::command;
                    ASSERT_EQ(toolish, row.kind == R::work);
                }
                if (row.kind != R::work)
                    ASSERT_EQ(row.items.size(), 1);
            }
            int expectedRowItems = 0;
            int64_t length = 0;
            for (const ChatItem& i : list) {
                const bool dropped = (i.kind == K::assistant && i.text.isEmpty())
                                     || (i.kind == K::reasoning && i.text.trimmed().isEmpty());
                expectedRowItems += dropped ? 0 : 1;
                length += i.text.toUtf8().size();
            }
            ASSERT_EQ(rowItems, expectedRowItems);
            ASSERT_EQ(p.itemCount, list.size());
            ASSERT_EQ(p.transcriptLength, length);
            ASSERT_EQ(p.tailAttachments, list.last().attachments.size());

            // Appending a tool item to a trailing group keeps the group's id.
            if (action < 5 && !before.isEmpty() && (list.last().kind == K::tool || list.last().kind == K::command)) {
                const TranscriptProjection prior = TranscriptProjection::build(before);
                if (!prior.rows.isEmpty() && prior.rows.last().kind == R::work) {
                    ASSERT_EQ(p.rows.last().id(), prior.rows.last().id());
                    ASSERT_EQ(p.rows.last().items.size(), prior.rows.last().items.size() + 1);
                }
            }
        }
    }
}
