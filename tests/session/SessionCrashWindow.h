#pragma once

#include "session/SessionFixtures.h"

namespace qv::test {

// The window the kill test's writer saves at each generation: terminals and thread panes
// that come and go, transcripts that grow, the generation kept in the save time.
inline AppSessionSnapshot crashWindow(int generation)
{
    const QString w = QStringLiteral("/home/dev/project");
    AppSessionSnapshot s;
    s.savedAt = QDateTime::fromSecsSinceEpoch(1700000000 + generation, Qt::UTC);
    QList<SessionPaneNode> leaves;
    for (int i = 0; i < 40; ++i) {
        s.panes.append(terminalPane(100 + i, w));
        leaves.append(SessionPaneNode::leaf(sid(300 + i), sid(100 + i)));
    }
    const int threads = 1 + generation % 6;
    for (int t = 0; t < threads; ++t) {
        QList<ThreadTranscriptItem> items;
        const int count = 1 + (generation * 7 + t * 13) % 120;
        for (int i = 0; i < count; ++i)
            items.append(chatItem(QStringLiteral("g%1-%2").arg(generation).arg(i), QStringLiteral("assistant"),
                                  QString(200, QChar(u'a' + (i % 26)))));
        auto pane = threadPane(200 + t, w, items);
        pane.thread.updatedAt = s.savedAt;
        s.panes.append(pane);
        leaves.append(SessionPaneNode::leaf(sid(400 + t), sid(200 + t)));
    }
    QList<double> sizes(leaves.size(), 1.0 / double(leaves.size()));
    s.tabs = {SessionTabSnapshot{sid(1), w, SessionPaneNode::split(sid(2), SplitAxis::horizontal, leaves, sizes), sid(100),
                                 std::nullopt}};
    s.activeTabByWorkspace.insert(w, sid(1));
    return s;
}

inline int crashWindowGeneration(const AppSessionSnapshot& s)
{
    return int(s.savedAt.toSecsSinceEpoch() - 1700000000);
}

} // namespace qv::test
