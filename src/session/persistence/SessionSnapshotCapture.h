#pragma once

#include "panes/PaneNode.h"
#include "session/AppSessionSnapshot.h"

#include <QDateTime>

namespace qv {

class SessionStore;

// The stored form of a live tree: ids, axes and every size fraction as they stand.
SessionPaneNode capturedNode(const PaneNode& node);

// The live window as a session document: the ledger's tabs in order and its active tabs,
// then one record per pane session, terminals, browsers, threads, simulators and files
// panes in that order, each list in its own. Canvas panes, prewarmed shells and the hand-off
// draft are never part of it. Main thread only; values only, no disk.
AppSessionSnapshot captureSnapshot(const SessionStore& store, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace qv
