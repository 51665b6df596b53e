#include "session/AppSessionSnapshot.h"
#include "session/SessionPaneRecordCodec.h"
#include "session/SessionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

// A document text with {N} standing for the id sid(N).
QByteArray doc(const char* text)
{
    QString s = QString::fromUtf8(text);
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last) + sidText(m.captured(1).toInt());
        last = m.capturedEnd();
    }
    return (out + s.mid(last)).toUtf8();
}

QList<QUuid> tabIDs(const AppSessionSnapshot& s)
{
    QList<QUuid> out;
    for (const auto& t : s.tabs)
        out.append(t.id);
    return out;
}

QList<QUuid> paneIDs(const AppSessionSnapshot& s)
{
    QList<QUuid> out;
    for (const auto& p : s.panes)
        out.append(sessionPaneRecordID(p));
    return out;
}

} // namespace

TEST(SessionDocument, WritesSortedCompactBytesWithUpperCaseIdsWholeSecondsAndShortestSizes)
{
    AppSessionSnapshot s;
    s.savedAt = utc("2024-05-01T09:30:00Z").addMSecs(750);
    s.tabs = {SessionTabSnapshot{
        QUuid::fromString(QStringLiteral("abcdef01-2345-4678-9abc-def012345678")), QStringLiteral("/w"),
        SessionPaneNode::split(sid(2), SplitAxis::vertical,
                               {SessionPaneNode::leaf(sid(3), sid(10)), SessionPaneNode::leaf(sid(4), sid(11))},
                               {0.1, 1.0 / 3.0}),
        sid(10), std::nullopt}};
    s.activeTabByWorkspace.insert(QStringLiteral("/w"), s.tabs[0].id);
    TerminalPaneSnapshot t;
    t.id = sid(10);
    t.workspaceID = QStringLiteral("/w");
    t.agent = CodingAgent::codex;
    s.panes = {t};

    auto bytes = s.encode();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value().toStdString(),
              doc(R"({"activeTabByWorkspace":{"/w":"ABCDEF01-2345-4678-9ABC-DEF012345678"},)"
                  R"("panes":[{"kind":"terminal","payload":{"agent":"codex","id":"{10}","workspaceID":"/w"}}],)"
                  R"("savedAt":"2024-05-01T09:30:00Z","schemaVersion":1,)"
                  R"("tabs":[{"focusedPaneID":"{10}","id":"ABCDEF01-2345-4678-9ABC-DEF012345678",)"
                  R"("root":{"axis":"vertical","children":[{"id":"{3}","kind":"leaf","paneID":"{10}"},)"
                  R"({"id":"{4}","kind":"leaf","paneID":"{11}"}],"id":"{2}","kind":"split",)"
                  R"("sizes":[0.1,0.3333333333333333]},"workspaceID":"/w"}]})")
                  .toStdString());

    // Read back, the sizes are the very same doubles and the date lost only its fraction.
    auto back = AppSessionSnapshot::decode(bytes.value());
    ASSERT_TRUE(back) << qPrintable(back.error().description());
    EXPECT_EQ(back->tabs[0].root.sizes, (QList<double>{0.1, 1.0 / 3.0}));
    EXPECT_EQ(back->savedAt, utc("2024-05-01T09:30:00Z"));
    s.savedAt = utc("2024-05-01T09:30:00Z");
    EXPECT_EQ(back.value(), s);
}

TEST(SessionDocument, RoundTripsEveryKindOfPane)
{
    AppSessionSnapshot s = sampleSnapshot({chatItem(QStringLiteral("a"), QStringLiteral("user"), QStringLiteral("hi"))});
    TerminalPaneSnapshot agentTerminal = terminalPane(20, QStringLiteral("/home/dev/project"));
    agentTerminal.customTitle = QStringLiteral("Reviewer");
    agentTerminal.profileID = sid(77);
    SimulatorPaneSnapshot sim;
    sim.id = sid(21);
    sim.workspaceID = QStringLiteral("/home/dev/project");
    sim.deviceUDID = QStringLiteral("UDID-1");
    FilesPaneSnapshot files;
    files.id = sid(22);
    files.workspaceID = QStringLiteral("/home/dev/project");
    files.expandedPaths = {QStringLiteral("src")};
    files.openDocumentPaths = {QStringLiteral("src/main.cpp"), QStringLiteral("README.md")};
    files.selectedDocumentPath = QStringLiteral("README.md");
    s.panes += {agentTerminal, sim, files};

    auto bytes = s.encode();
    ASSERT_TRUE(bytes);
    auto back = AppSessionSnapshot::decode(bytes.value());
    ASSERT_TRUE(back) << qPrintable(back.error().description());
    // What was read carries its payload as read; apart from that every field is the same.
    for (auto& record : back.value().panes)
        std::visit([](auto& pane) {
            if constexpr (requires { pane.storedPayload; })
                pane.storedPayload = {};
        }, record);
    EXPECT_EQ(back.value(), s);
    // Written again, the bytes do not move.
    EXPECT_EQ(AppSessionSnapshot::decode(bytes.value())->encode().value(), bytes.value());

    // The agent's name and profile are written only when set.
    const QByteArray text = bytes.value();
    EXPECT_EQ(text.count("\"customTitle\":\"Reviewer\""), 1);
    EXPECT_EQ(text.count("\"profileID\""), 1);
}

TEST(SessionDocument, RootKeysDecideWhetherTheDocumentCanBeRead)
{
    struct Case {
        const char* name;
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {"version alone", R"({"schemaVersion":1})", true},
        {"no version", R"({"tabs":[]})", false},
        {"version as text", R"({"schemaVersion":"1"})", false},
        {"version not integral", R"({"schemaVersion":1.5})", false},
        {"version null", R"({"schemaVersion":null})", false},
        {"version 2 decodes", R"({"schemaVersion":2})", true},
        {"version 0 decodes", R"({"schemaVersion":0})", true},
        {"tabs null", R"({"schemaVersion":1,"tabs":null})", true},
        {"tabs an object", R"({"schemaVersion":1,"tabs":{}})", false},
        {"panes text", R"({"schemaVersion":1,"panes":"x"})", false},
        {"active map null", R"({"schemaVersion":1,"activeTabByWorkspace":null})", true},
        {"active entry not a UUID", R"({"schemaVersion":1,"activeTabByWorkspace":{"/a":"{1}","/b":"tab"}})", false},
        {"active map an array", R"({"schemaVersion":1,"activeTabByWorkspace":[]})", false},
        {"savedAt a number", R"({"schemaVersion":1,"savedAt":1714557600})", false},
        {"savedAt with a fraction", R"({"schemaVersion":1,"savedAt":"2024-05-01T10:00:00.5Z"})", false},
        {"savedAt without zone", R"({"schemaVersion":1,"savedAt":"2024-05-01T10:00:00"})", false},
        {"savedAt null", R"({"schemaVersion":1,"savedAt":null})", true},
        {"unknown keys", R"({"schemaVersion":1,"windows":[1,2],"theme":{"x":1}})", true},
        {"an array", R"([{"schemaVersion":1}])", false},
        {"not JSON", "{\"schemaVersion\":1", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = AppSessionSnapshot::decode(doc(c.text));
        EXPECT_EQ(decoded.has_value(), c.readable);
    }

    auto empty = AppSessionSnapshot::decode(doc(R"({"schemaVersion":1})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->savedAt, AppSessionSnapshot::distantPast());
    EXPECT_EQ(empty->savedAt, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(empty->tabs.isEmpty() && empty->panes.isEmpty() && empty->activeTabByWorkspace.isEmpty());
    EXPECT_EQ(AppSessionSnapshot::decode(doc(R"({"schemaVersion":2})"))->schemaVersion, 2);
}

TEST(SessionDocument, ADamagedTabIsDroppedAndItsNeighboursKeepTheirOrder)
{
    const char* leaf = R"({"kind":"leaf","id":"{3}","paneID":"{10}"})";
    struct Case {
        const char* name;
        QString tab; // the middle tab
        bool kept;
    };
    auto tab = [](const QString& root, const QString& extra = {}) {
        return QString::fromUtf8(doc(R"({"id":"{2}","workspaceID":"/w","focusedPaneID":"{10}","root":)")) + root + extra
            + QLatin1Char('}');
    };
    const Case cases[] = {
        {"a good tab", tab(QString::fromUtf8(doc(leaf))), true},
        {"split with an unknown axis",
         tab(QString::fromUtf8(doc(R"({"kind":"split","id":"{4}","axis":"diagonal","children":[]})")) + QString()), false},
        {"split without sizes", tab(QString::fromUtf8(doc(R"({"kind":"split","id":"{4}","axis":"vertical","children":[]})"))), false},
        {"leaf without paneID", tab(QString::fromUtf8(doc(R"({"kind":"leaf","id":"{3}"})"))), false},
        {"node of an unknown kind", tab(QString::fromUtf8(doc(R"({"kind":"tree","id":"{3}","paneID":"{10}"})"))), false},
        {"a damaged grandchild",
         tab(QString::fromUtf8(doc(R"({"kind":"split","id":"{4}","axis":"vertical","sizes":[0.5,0.5],"children":[)"
                                   R"({"kind":"split","id":"{5}","axis":"horizontal","sizes":[1],"children":[{"kind":"leaf","id":"x","paneID":"{10}"}]},)"
                                   R"({"kind":"leaf","id":"{6}","paneID":"{11}"}]})"))),
         false},
        {"size given as text",
         tab(QString::fromUtf8(doc(R"({"kind":"split","id":"{4}","axis":"vertical","sizes":["0.5"],"children":[]})"))), false},
        {"title a number", tab(QString::fromUtf8(doc(leaf)), QStringLiteral(",\"customTitle\":5")), false},
        {"no focused pane", QString::fromUtf8(doc(R"({"id":"{2}","workspaceID":"/w","root":{"kind":"leaf","id":"{3}","paneID":"{10}"}})")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = doc(R"({"schemaVersion":1,"tabs":[{"id":"{1}","workspaceID":"/w","focusedPaneID":"{10}",)"
                                    R"("root":{"kind":"leaf","id":"{7}","paneID":"{10}"}},)")
            + c.tab.toUtf8()
            + doc(R"(,{"id":"{9}","workspaceID":"/w","focusedPaneID":"{10}","root":{"kind":"leaf","id":"{8}","paneID":"{10}"}}]})");
        auto decoded = AppSessionSnapshot::decode(text);
        ASSERT_TRUE(decoded) << qPrintable(decoded.error().description());
        EXPECT_EQ(tabIDs(decoded.value()),
                  c.kept ? (QList<QUuid>{sid(1), sid(2), sid(9)}) : (QList<QUuid>{sid(1), sid(9)}));
    }
}

TEST(SessionDocument, TreesReadAsWrittenWithoutCheckingTheirParts)
{
    // A leaf that also carries split keys is a leaf; a split with fewer sizes than children
    // comes back unchanged; a title that is empty is a title.
    auto decoded = AppSessionSnapshot::decode(doc(
        R"({"schemaVersion":1,"tabs":[)"
        R"({"id":"{1}","workspaceID":"/w","focusedPaneID":"{99}","customTitle":"",)"
        R"("root":{"kind":"split","id":"{2}","axis":"horizontal","sizes":[0.7],"children":[)"
        R"({"kind":"leaf","id":"{3}","paneID":"{10}","axis":"sideways","children":[1]},)"
        R"({"kind":"leaf","id":"{4}","paneID":"{11}"}]}},)"
        R"({"id":"{5}","workspaceID":"/w","focusedPaneID":"{10}","root":{"kind":"leaf","id":"{6}","paneID":"{10}"}}],)"
        R"("activeTabByWorkspace":{"/elsewhere":"{42}"}})"));
    ASSERT_TRUE(decoded) << qPrintable(decoded.error().description());
    const auto& tabs = decoded->tabs;
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].root,
              SessionPaneNode::split(sid(2), SplitAxis::horizontal,
                                     {SessionPaneNode::leaf(sid(3), sid(10)), SessionPaneNode::leaf(sid(4), sid(11))}, {0.7}));
    EXPECT_EQ(tabs[0].customTitle, std::optional<QString>(QString()));
    EXPECT_EQ(tabs[1].customTitle, std::nullopt);
    EXPECT_EQ(decoded->activeTabByWorkspace.value(QStringLiteral("/elsewhere")), sid(42));
}

TEST(SessionDocument, ADamagedPaneRecordIsDroppedAlone)
{
    struct Case {
        const char* name;
        const char* record;
        bool kept;
    };
    const Case cases[] = {
        {"terminal", R"({"kind":"terminal","payload":{"id":"{2}","workspaceID":"/w","agent":"claude"}})", true},
        {"a canvas", R"({"kind":"canvas","payload":{"id":"{2}","workspaceID":"/w"}})", false},
        {"no payload", R"({"kind":"browser"})", false},
        {"no kind", R"({"payload":{"id":"{2}","workspaceID":"/w"}})", false},
        {"an agent this build does not know", R"({"kind":"terminal","payload":{"id":"{2}","workspaceID":"/w","agent":"gpt-9"}})", false},
        {"no agent", R"({"kind":"terminal","payload":{"id":"{2}","workspaceID":"/w"}})", false},
        {"continuity without its session",
         R"({"kind":"terminal","payload":{"id":"{2}","workspaceID":"/w","agent":"claude","continuity":{"provider":"claude"}}})", false},
        {"continuity of an unknown provider",
         R"({"kind":"terminal","payload":{"id":"{2}","workspaceID":"/w","agent":"claude","continuity":{"provider":"x","nativeSessionID":"{3}"}}})",
         false},
        {"pane id not a UUID", R"({"kind":"browser","payload":{"id":"2","workspaceID":"/w"}})", false},
        {"browser", R"({"kind":"browser","payload":{"id":"{2}","workspaceID":"/w","url":"http://localhost/"}})", true},
        {"thread", R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}"}}})", true},
        {"thread without draft", R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","thread":{"id":"{3}"}}})", false},
        {"thread without thread", R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":""}})", false},
        {"thread with a bad date",
         R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}","updatedAt":"yesterday"}}})", false},
        {"thread of an unknown provider",
         R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}","provider":"gpt-9"}}})", false},
        {"thread of an unknown status",
         R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}","status":"asleep"}}})", false},
        {"thread item of an unknown kind",
         R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}","items":[{"id":"i","kind":"poem"}]}}})",
         false},
        {"thread item without id",
         R"({"kind":"thread","payload":{"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}","items":[{"kind":"note"}]}}})", false},
        {"simulator", R"({"kind":"simulator","payload":{"id":"{2}","workspaceID":"/w"}})", true},
        {"files without open documents", R"({"kind":"files","payload":{"id":"{2}","workspaceID":"/w","expandedPaths":[]}})", false},
        {"files", R"({"kind":"files","payload":{"id":"{2}","workspaceID":"/w","expandedPaths":[],"openDocumentPaths":[]}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = doc(R"({"schemaVersion":1,"panes":[)"
                                    R"({"kind":"terminal","payload":{"id":"{1}","workspaceID":"/w","agent":"shell"}},)")
            + doc(c.record) + doc(R"(,{"kind":"simulator","payload":{"id":"{9}","workspaceID":"/w"}}]})");
        auto decoded = AppSessionSnapshot::decode(text);
        ASSERT_TRUE(decoded) << qPrintable(decoded.error().description());
        EXPECT_EQ(paneIDs(decoded.value()), c.kept ? (QList<QUuid>{sid(1), sid(2), sid(9)}) : (QList<QUuid>{sid(1), sid(9)}));
    }
}

TEST(SessionDocument, RecordsOfLaterPanesWriteBackWhatWasRead)
{
    // Sorted and compact as this build writes them, with keys no reader here knows at the
    // payload, thread and item level.
    const QByteArray records[] = {
        doc(R"({"kind":"thread","payload":{"draft":"so far","futureKey":{"a":[1,2]},"id":"{2}","thread":{"createdAt":"2024-05-01T09:00:00Z",)"
            R"("id":"{3}","items":[{"attachments":[],"createdAt":"2024-05-01T09:01:00Z","id":"i1","kind":"tool","novel":true,"text":"ls",)"
            R"("toolName":"Bash"}],"mode":"plan","places":["/w/a"],"provider":"codex","status":"waiting","title":"T",)"
            R"("updatedAt":"2024-05-01T09:02:00Z","usage":{"inputTokens":12}},"workspaceID":"/w"}})"),
        doc(R"({"kind":"browser","payload":{"id":"{2}","url":"https://example.com/a?b=c","workspaceID":"/w","zoom":1.25}})"),
        doc(R"({"kind":"simulator","payload":{"deviceUDID":"D","id":"{2}","orientation":"left","workspaceID":"/w"}})"),
        doc(R"({"kind":"files","payload":{"expandedPaths":["src"],"id":"{2}","openDocumentPaths":["a.c"],"scroll":{"a.c":40},)"
            R"("workspaceID":"/w"}})"),
    };
    for (const QByteArray& text : records) {
        SCOPED_TRACE(text.constData());
        auto record = decodeSessionPaneRecord(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(record) << qPrintable(record.error().description());
        EXPECT_EQ(compactJSON(encodeSessionPaneRecord(record.value())), text);
    }

    // The pane's own fields win over what was read: a browser that moved on is written with
    // its new address, and one that lost its address without one.
    auto browser = decodeBrowserPaneSnapshot(QJsonDocument::fromJson(doc(
        R"({"id":"{2}","url":"https://a/","workspaceID":"/w","zoom":2})")).object());
    ASSERT_TRUE(browser);
    browser->url = std::nullopt;
    EXPECT_EQ(compactJSON(encodePanePayload(browser.value())), doc(R"({"id":"{2}","workspaceID":"/w","zoom":2})"));
}

TEST(SessionDocument, ThreadDefaultsAreStable)
{
    auto record = decodeThreadPaneSnapshot(QJsonDocument::fromJson(doc(
        R"({"id":"{2}","workspaceID":"/w","draft":"","thread":{"id":"{3}"}})")).object());
    ASSERT_TRUE(record);
    // Dates a thread leaves out read as the epoch, never as the moment of reading.
    EXPECT_EQ(record->thread.createdAt, utc("1970-01-01T00:00:00Z"));
    EXPECT_EQ(record->thread.updatedAt, utc("1970-01-01T00:00:00Z"));
    EXPECT_TRUE(record->thread.items.isEmpty());
    EXPECT_EQ(record->thread.status, ThreadSession::Status::idle);
}

TEST(SessionDocument, NestingPastTheParserIsUnreadableNotACrash)
{
    auto nested = [](int depth) {
        const QByteArray open = doc(R"({"kind":"split","id":"{4}","axis":"vertical","sizes":[1],"children":[)");
        return doc(R"({"schemaVersion":1,"tabs":[{"id":"{1}","workspaceID":"/w","focusedPaneID":"{10}","root":)")
            + open.repeated(depth) + doc(R"({"kind":"leaf","id":"{3}","paneID":"{10}"})") + QByteArray("]}").repeated(depth)
            + "}]}";
    };
    EXPECT_FALSE(AppSessionSnapshot::decode(nested(5000)));
    auto shallow = AppSessionSnapshot::decode(nested(200));
    ASSERT_TRUE(shallow);
    ASSERT_EQ(shallow->tabs.size(), 1);
}

TEST(SessionDocument, ASizeThatIsNoNumberCannotBeWritten)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        AppSessionSnapshot s = sampleSnapshot();
        s.tabs[0].root.children[1] = SessionPaneNode::split(sid(40), SplitAxis::vertical,
                                                            {SessionPaneNode::leaf(sid(41), sid(11))}, {0.5, bad});
        EXPECT_FALSE(s.encode());
    }
}

TEST(SessionDocument, EqualityIsExactAndKindAware)
{
    EXPECT_NE(SessionPaneNode::leaf(sid(1), sid(2)), SessionPaneNode::split(sid(1), SplitAxis::vertical, {}, {}));
    EXPECT_NE(SessionPaneNode::split(sid(1), SplitAxis::vertical, {}, {0.1 + 0.2}),
              SessionPaneNode::split(sid(1), SplitAxis::vertical, {}, {0.3}));
    AppSessionSnapshot a = sampleSnapshot(), b = sampleSnapshot();
    b.savedAt = b.savedAt.addSecs(30);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.sameContent(b));
    b.tabs[1].customTitle = QString();
    EXPECT_FALSE(a.sameContent(b));
}
