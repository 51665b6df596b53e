#pragma once

#include "app/store/JSONCodec.h"
#include "session/AppSessionSnapshot.h"
#include "session/SessionPaneRecordCodec.h"

#include <QJsonDocument>
#include <QString>
#include <QUuid>

namespace qv::test {

// A fixed id per small number: "00000000-0000-4000-8000-0000000000NN".
inline QUuid sid(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline QString sidText(int n)
{
    return uuidText(sid(n));
}

inline QDateTime utc(const char* text)
{
    return *parseISO8601Date(QString::fromLatin1(text));
}

// One transcript entry as the chat model writes it.
inline ThreadTranscriptItem chatItem(const QString& id, const QString& kind, const QString& text, bool streaming = false)
{
    QJsonObject o;
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("kind"), kind);
    o.insert(QLatin1String("text"), text);
    o.insert(QLatin1String("streaming"), streaming);
    o.insert(QLatin1String("createdAt"), QStringLiteral("2024-05-01T09:30:00Z"));
    o.insert(QLatin1String("attachments"), QJsonArray());
    return ThreadTranscriptItem{o};
}

inline ThreadPaneSnapshot threadPane(int pane, const QString& workspace, QList<ThreadTranscriptItem> items,
                                     const char* updatedAt = "2024-05-01T10:00:00Z")
{
    ThreadPaneSnapshot p;
    p.id = sid(pane);
    p.workspaceID = workspace;
    p.thread.id = sid(pane + 500);
    p.thread.provider = CodingAgent::codex;
    p.thread.title = QStringLiteral("Fix the build");
    p.thread.createdAt = utc("2024-05-01T09:00:00Z");
    p.thread.updatedAt = utc(updatedAt);
    p.thread.items = std::move(items);
    p.draft = QStringLiteral("and then");
    return p;
}

inline TerminalPaneSnapshot terminalPane(int pane, const QString& workspace)
{
    TerminalPaneSnapshot p;
    p.id = sid(pane);
    p.workspaceID = workspace;
    p.agent = CodingAgent::claude;
    p.currentDirectory = workspace + QStringLiteral("/src");
    p.continuity = TerminalContinuity{CodingAgent::claude, sid(pane + 900)};
    return p;
}

// A window of one workspace: a tab split between a terminal and a thread pane, and a
// second tab with a browser.
inline AppSessionSnapshot sampleSnapshot(QList<ThreadTranscriptItem> items = {})
{
    const QString w = QStringLiteral("/home/dev/project");
    AppSessionSnapshot s;
    s.savedAt = utc("2024-05-01T10:00:05Z");
    SessionTabSnapshot t1{sid(1), w,
                          SessionPaneNode::split(sid(2), SplitAxis::horizontal,
                                                 {SessionPaneNode::leaf(sid(3), sid(10)), SessionPaneNode::leaf(sid(4), sid(11))},
                                                 {0.25, 0.75}),
                          sid(10), std::nullopt};
    SessionTabSnapshot t2{sid(5), w, SessionPaneNode::leaf(sid(6), sid(12)), sid(12), QStringLiteral("Docs")};
    s.tabs = {t1, t2};
    s.activeTabByWorkspace.insert(w, sid(1));
    BrowserPaneSnapshot browser;
    browser.id = sid(12);
    browser.workspaceID = w;
    browser.url = QStringLiteral("http://localhost:3000/");
    s.panes = {terminalPane(10, w), threadPane(11, w, std::move(items)), browser};
    return s;
}

inline QByteArray compactJSON(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace qv::test
