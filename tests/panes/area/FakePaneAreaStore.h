/*
 * Keeps pane state and tab layout apart: a hash holds the stub panes, and a real ledger says where
 * they sit. Ledger edits go through mutateLedger(), which applies the change and then signals
 * observers, while commands such as save or reload leave only a line in the call log. Closing runs
 * from requestClose() to either an immediate close or a question that confirmClose() answers.
 * Tests may write the public fields directly, but then must call changed() themselves for
 * observers to hear of it.
 */
#pragma once

#include "panes/area/PaneAreaStore.h"
#include "base/UuidSource.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace qv::test {

// Stands in for the store of live pane sessions: a real tab ledger over stub panes whose
// kind, unsaved documents and terminal state a test sets, recording every call that acts.
// Pane ids count up from 1 ("…0001") so a test can name them.
class FakePaneAreaStore final : public QObject, public PaneAreaStore {
    Q_OBJECT
public:
    struct Pane {
        PaneKind kind = PaneKind::terminal;
        // No value means the pane closes without asking. A list, even an empty one, makes
        // requestClose() ask first.
        std::optional<QStringList> unsaved;
        bool running = true;
        bool documentReady = false;
    };

    QHash<QUuid, Pane> panes;
    QStringList calls;
    TabLedger ledgerState;

    // Pads n to the 12 digits of the last group, so 12 gives "…000000000012". number() reads that
    // group back as decimal from offset 24, past the first four groups and their dashes, and so
    // recovers 12.
    static QUuid paneID(int n) { return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))); }
    static int number(const QUuid& id) { return id.toString(QUuid::WithoutBraces).mid(24).toInt(); }

    // A new stub pane of the kind, in no tab.
    QUuid addPane(PaneKind kind)
    {
        const QUuid id = paneID(++m_next);
        Pane pane;
        pane.kind = kind;
        panes.insert(id, pane);
        return id;
    }
    void changed() { emit storeChanged(); }
    // Restarts the numbering too, so the next pane is 1 again. Observers stay connected and are
    // not notified.
    void reset()
    {
        panes.clear();
        calls.clear();
        ledgerState = {};
        m_next = 0;
    }

    // --- PaneAreaStore
    const TabLedger& ledger() const override { return ledgerState; }
    void mutateLedger(const std::function<void(TabLedger&)>& mutation) override
    {
        mutation(ledgerState);
        changed();
    }
    void observe(QObject* context, std::function<void()> onChange) override
    {
        // The context object bounds the connection: Qt drops it when that object is destroyed, so
        // the callback can't outlive what it captured there.
        connect(this, &FakePaneAreaStore::storeChanged, context, [onChange] { onChange(); });
    }
    void closeTab(const QSet<QUuid>& ids) override
    {
        QList<int> numbers;
        for (const QUuid& id : ids)
            numbers << number(id);
        // A QSet has no fixed iteration order, so the numbers are sorted to keep the log line
        // stable. Sorting integers rather than text puts 2 before 10, giving "closeTab 2,10".
        std::sort(numbers.begin(), numbers.end());
        QStringList text;
        for (int n : numbers)
            text << QString::number(n);
        calls << "closeTab " + text.join(',');
        for (const QUuid& id : ids)
            panes.remove(id);
        changed();
    }
    std::optional<QStringList> unsavedDocumentNames(const QUuid& id) const override
    {
        return panes.contains(id) ? panes[id].unsaved : std::nullopt;
    }
    PaneCloseOutcome requestClose(const QUuid& id) override
    {
        // Checked before any lookup because operator[] on a non-const hash would insert a default
        // pane for an unknown id.
        if (!panes.contains(id))
            return PaneCloseOutcome::unavailable();
        if (panes[id].unsaved)
            return PaneCloseOutcome::confirmation({id, panes[id].kind, *panes[id].unsaved});
        closePane(id);
        return PaneCloseOutcome::closed(id);
    }
    PaneCloseOutcome confirmClose(const PaneCloseRequest& request) override
    {
        // The answer counts only for the pane that was asked about: if it has gone, or its kind
        // differs from the request, nothing closes.
        if (!panes.contains(request.id) || panes[request.id].kind != request.kind)
            return PaneCloseOutcome::unavailable();
        const Pane& pane = panes[request.id];
        // Consent covers just the documents that were named. If the question listed a.md and b.md
        // has since become unsaved as well, a new confirmation with both names is returned and the
        // pane stays. If nothing is unsaved any more, it closes.
        if (pane.unsaved && *pane.unsaved != request.documentNames)
            return PaneCloseOutcome::confirmation({request.id, pane.kind, *pane.unsaved});
        closePane(request.id);
        return PaneCloseOutcome::closed(request.id);
    }
    bool canSaveSelectedDocument(const QUuid& id) const override
    {
        return panes.contains(id) && panes[id].kind == PaneKind::files && panes[id].documentReady;
    }
    void saveSelectedDocument(const QUuid& id) override { calls << "save " + QString::number(number(id)); }
    bool isBrowser(const QUuid& id) const override { return panes.contains(id) && panes[id].kind == PaneKind::browser; }
    void reloadBrowser(const QUuid& id) override { calls << "reload " + QString::number(number(id)); }
    std::optional<bool> terminalRunning(const QUuid& id) const override
    {
        // A default Pane is a running terminal, so without the contains() check an unknown id
        // would be reported as running.
        if (!panes.contains(id) || panes[id].kind != PaneKind::terminal)
            return std::nullopt;
        return panes[id].running;
    }
    void sendText(const QUuid& id, const QString& text) override
    {
        // Hex keeps control characters visible in the log: "ls" followed by a carriage return is
        // recorded as "6c730d".
        calls << "send " + QString::number(number(id)) + " " + QString::fromLatin1(text.toLatin1().toHex());
    }
    void restartTerminal(const QUuid& id) override { calls << "restart " + QString::number(number(id)); }

    // --- NewPaneOpeners
    void focusPane(const QUuid& id) override { mutateLedger([&](TabLedger& l) { l.focus(id); }); }
    // The new pane is in no tab yet; the caller places it with addTab() or insertSession(), using
    // the returned id.
    QUuid openTerminal(CodingAgent agent, const Workspace&) override
    {
        const QUuid id = addPane(PaneKind::terminal);
        calls << "terminal " + agent.rawValue() + " -> " + QString::number(number(id));
        return id;
    }
    void insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session) override
    {
        mutateLedger([&](TabLedger& l) { l.insertSession(workspaceID, axis, session, m_ids); });
    }
    void addTab(const QString& workspaceID, const QUuid& session) override
    {
        mutateLedger([&](TabLedger& l) { l.addTab(workspaceID, session, m_ids); });
    }
    void openWebSurface(const QUuid& session, const Workspace&) override { calls << "web " + QString::number(number(session)); }
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override
    {
        calls << "pane_opened " + rawValue(kind) + (agent ? " " + agent->rawValue() : QString());
    }
    void openFiles(SplitAxis axis, const Workspace& w) override { openPlaced(PaneKind::files, axis, w); }
    void openCanvas(SplitAxis axis, const Workspace& w) override { openPlaced(PaneKind::canvas, axis, w); }
    void openBrowser(SplitAxis axis, const Workspace& w, const std::optional<QUrl>&) override
    {
        openPlaced(PaneKind::browser, axis, w);
    }
    void openThread(SplitAxis axis, const Workspace& w, CodingAgent provider) override
    {
        // Logged ahead of the pane's own entry, so opening a thread adds two lines, the provider
        // first.
        calls << "provider " + provider.rawValue();
        openPlaced(PaneKind::thread, axis, w);
    }
    void openSimulator(SplitAxis axis, const Workspace& w) override { openPlaced(PaneKind::simulator, axis, w); }
    CodingAgent preferredThreadProvider() const override { return CodingAgent::codex; }

signals:
    void storeChanged();

private:
    void closePane(const QUuid& id)
    {
        // The pane leaves the hash before the ledger changes, so observers woken by mutateLedger()
        // find it gone from both.
        calls << "closePane " + QString::number(number(id));
        panes.remove(id);
        mutateLedger([&](TabLedger& l) { l.removeSession(id); });
    }
    // Unlike openTerminal(), this creates the pane and places it in the workspace's ledger in one
    // step. The log line is written before the insertion notifies observers.
    void openPlaced(PaneKind kind, SplitAxis axis, const Workspace& w)
    {
        const QUuid id = addPane(kind);
        calls << rawValue(kind) + " " + rawValue(axis) + " -> " + QString::number(number(id));
        insertSession(w.id(), axis, id);
    }

    // The last number handed out; addPane() increments it first, so numbering starts at 1 and a
    // closed pane's number isn't reused until reset().
    int m_next = 0;
    UuidSource& m_ids = UuidSource::system();
};

} // namespace qv::test
