#include "session/SessionTranscriptFile.h"
#include "session/SessionTranscripts.h"
#include "session/SessionFixtures.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

TEST(SessionTranscripts, ExtractEmptiesEachNonEmptyThreadInPlace)
{
    const QString w = QStringLiteral("/home/dev/project");
    const QList<ThreadTranscriptItem> items = {
        chatItem(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("fix it")),
        chatItem(QStringLiteral("r1"), QStringLiteral("reasoning"), QStringLiteral("looking")),
        chatItem(QStringLiteral("a1"), QStringLiteral("assistant"), QStringLiteral("half an ans"), true),
    };
    AppSessionSnapshot s = sampleSnapshot(items);
    s.panes.append(threadPane(30, w, {})); // empty transcript: no side file
    s.panes.append(threadPane(31, w, {items[0]}, "2024-05-02T00:00:00Z"));

    const auto result = SessionTranscripts::extract(s);
    ASSERT_EQ(result.transcripts.size(), 2);
    const auto& first = result.transcripts.value(sid(11));
    EXPECT_EQ(first.items, items); // in order, the streaming item as it stood
    EXPECT_EQ(first.stamp.updatedAt, utc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(first.stamp.itemCount, 3);
    EXPECT_EQ(result.transcripts.value(sid(31)).stamp.updatedAt, utc("2024-05-02T00:00:00Z"));
    EXPECT_FALSE(result.transcripts.contains(sid(30)));

    // Same records in the same places, only the items gone.
    ASSERT_EQ(result.stripped.panes.size(), s.panes.size());
    AppSessionSnapshot expected = s;
    std::get<ThreadPaneSnapshot>(expected.panes[1]).thread.items.clear();
    std::get<ThreadPaneSnapshot>(expected.panes[4]).thread.items.clear();
    EXPECT_EQ(result.stripped, expected);
    EXPECT_TRUE(result.stripped.encode()->contains("\"items\":[]"));

    // Nothing to take out: the snapshot comes back as it was.
    const auto none = SessionTranscripts::extract(sampleSnapshot());
    EXPECT_TRUE(none.transcripts.isEmpty());
    EXPECT_EQ(none.stripped, sampleSnapshot());
}

TEST(SessionTranscripts, TheStampSeesItemsChangedInPlace)
{
    const QDateTime t = utc("2024-05-01T10:00:00Z");
    const QList<ThreadTranscriptItem> streaming = {chatItem(QStringLiteral("a"), QStringLiteral("assistant"), QStringLiteral("Hel"), true)};
    const QList<ThreadTranscriptItem> finished = {chatItem(QStringLiteral("a"), QStringLiteral("assistant"), QStringLiteral("Hello"))};
    const auto base = SessionTranscripts::stampOf(streaming, t);
    EXPECT_EQ(base, SessionTranscripts::stampOf(streaming, t));
    // Same time of change, same count: only the content tells them apart.
    EXPECT_NE(base, SessionTranscripts::stampOf(finished, t));
    EXPECT_NE(base, SessionTranscripts::stampOf(streaming + finished, t));
    EXPECT_NE(base, SessionTranscripts::stampOf(streaming, t.addSecs(1)));
}

TEST(SessionTranscripts, SideFileCodec)
{
    SessionTranscriptFile file;
    file.items = {chatItem(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("hi")),
                  chatItem(QStringLiteral("a1"), QStringLiteral("assistant"), QStringLiteral("…"), true)};
    const QByteArray bytes = file.encode();
    EXPECT_TRUE(bytes.startsWith("{\"items\":[{\"attachments\":[]")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("],\"schemaVersion\":1}")) << bytes.constData();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(SessionTranscriptFile::decode(bytes).value(), file);

    struct Case {
        const char* name;
        const char* text;
        bool readable;
        qint64 version;
    };
    const Case cases[] = {
        {"version 0", R"({"schemaVersion":0,"items":[{"id":"a","kind":"note"}]})", true, 0},
        {"version 2", R"({"schemaVersion":2,"items":[]})", true, 2},
        {"extra keys", R"({"schemaVersion":1,"items":[],"more":1})", true, 1},
        {"no items", R"({"schemaVersion":1})", false, 0},
        {"items an object", R"({"schemaVersion":1,"items":{}})", false, 0},
        {"no version", R"({"items":[]})", false, 0},
        {"an item of no known kind", R"({"schemaVersion":1,"items":[{"id":"a","kind":"x"}]})", false, 0},
        {"an array", R"([])", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = SessionTranscriptFile::decode(QByteArray(c.text));
        ASSERT_EQ(decoded.has_value(), c.readable);
        if (c.readable)
            EXPECT_EQ(decoded->schemaVersion, c.version);
    }
}
