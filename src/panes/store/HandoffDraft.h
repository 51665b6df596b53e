#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

struct ChatItem;
class LiveTerminal;
class ThreadSession;
class Workspace;

// A conversation packed as a role-labelled transcript for another agent, held by the store
// of live pane sessions while the window's hand-off flow runs. A snapshot: later output in
// the source pane leaves it alone. Never written to disk.
struct HandoffDraft {
    // User-perceived characters (grapheme clusters) kept of a conversation, at capture and
    // again when the packet is built.
    static constexpr int kBudget = 48000;
    // Linux refuses a single argument of 128 KiB or more, and a terminal hand-off passes the
    // packet as one: the trimmed text stays below this many UTF-8 bytes whatever its script.
    static constexpr qsizetype kMaxBytes = 120000;

    QUuid id;
    QUuid sourcePaneID;
    QString workspaceID;
    CodingAgent source = CodingAgent::claude;
    QString sourceTitle;
    QString transcript;

    bool operator==(const HandoffDraft&) const = default;

    static QString trimNotice() { return QStringLiteral("(Earlier conversation trimmed.)\n\n"); }
    static QString defaultAsk() { return QStringLiteral("Continue from here."); }

    // The thread's items rendered and trimmed; the source title is the pane's display title.
    static HandoffDraft fromThread(const ThreadSession& thread, const Workspace& workspace);
    // The terminal's active buffer (UTF-8; bytes that do not decode give an empty
    // transcript), cleaned and trimmed.
    static HandoffDraft fromTerminal(const LiveTerminal& terminal, const Workspace& workspace);
    // The same from what a terminal pane reads at capture time.
    static HandoffDraft fromTerminalText(const QByteArray& utf8, const QUuid& paneID, CodingAgent agent,
                                         const QString& title, const Workspace& workspace);

    // One item as a labelled line; none for a text item with nothing to say.
    static std::optional<QString> renderItem(const ChatItem& item);
    // The items that render to something, one blank line apart.
    static QString renderTranscript(const QList<ChatItem>& items);
    // Line ends unified, every line trimmed, runs of blank lines folded to one, the whole
    // trimmed.
    static QString cleanTerminalText(const QString& raw);
    // The end of the text within `budget` grapheme clusters and under `maxBytes` of UTF-8,
    // starting at a whole line and behind one trim notice when anything went. Trimming an
    // already trimmed text again keeps a single notice.
    static QString trimToBudget(const QString& text, int budget = kBudget, qsizetype maxBytes = kMaxBytes);
    static QString askOrDefault(const QString& ask);
    // The agents that may receive a hand-off from `source`, in the given order: neither the
    // plain shell nor the source itself.
    static QList<CodingAgent> eligibleDestinations(CodingAgent source, const QList<CodingAgent>& agents);
};

} // namespace qv
