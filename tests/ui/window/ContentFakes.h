/*
 * Lets tests of the content view run without real profile, chat or pane stores, by keeping their
 * data in public fields that a test fills beforehand and reads afterwards. The profile, chat and
 * pane fakes append to a string list owned by the test, which must outlive them; the agent-home
 * fake has no journal and works on disk. Several calls leave no journal entry and show up only in
 * a field, so a check of call order covers just the operations that write one. Changes to the
 * profile list also emit the signal that listeners rely on.
 */
#pragma once

// In-memory stand-ins for the stores the content view reaches through its interfaces. Each
// writes what it was asked into one shared journal, so a test can check the order of calls
// across stores ("profiles.update", "chats.stopTurns", ...).

#include "agents/messaging/AgentMessage.h"
#include "notifications/AgentRunEventSubject.h"
#include "panes/TabLedger.h"
#include "ui/window/content/AgentMindStoreInterface.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/window/content/ChatStoreInterface.h"
#include "ui/window/content/PaneStoreInterface.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace qv::test {

// Keeps profiles in insertion order and mimics the ways saving can fail. Calls are journaled
// before they are checked, so a refused operation still leaves its entry.
class FakeProfileStore final : public AgentProfileStoreInterface {
public:
    explicit FakeProfileStore(QStringList& journal) : m_journal(journal) {}

    QList<AgentProfileSummary> list;
    // While true, create, update and remove fail with a disk error and leave the list untouched.
    // For create and update an empty name is reported first.
    bool refuseSave = false;

    QList<AgentProfileSummary> profiles() const override { return list; }
    std::optional<AgentProfileSummary> lookUpProfile(const QUuid& id) const override
    {
        for (const AgentProfileSummary& p : list)
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // Checks run in a fixed order: empty name, refused save, unknown agent. The name is stored
    // trimmed, so "  Ada " becomes "Ada", and a name of spaces alone counts as empty.
    Expected<Ok, AgentProfileSaveError> updateProfile(const AgentProfileSummary& profile) override
    {
        m_journal.append(QStringLiteral("profiles.update"));
        AgentProfileSummary trimmed = profile;
        trimmed.name = profile.name.trimmed();
        if (trimmed.name.isEmpty())
            return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::emptyName, {}});
        if (refuseSave)
            return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::saveFailed, QStringLiteral("disk full")});
        for (AgentProfileSummary& p : list) {
            if (p.id == profile.id) {
                // Replaces the entry where it stands, so the order of the list is kept, and
                // signals only after the new value is in place.
                p = trimmed;
                emit profilesChanged();
                return Ok{};
            }
        }
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
    }
    QString storeNotice() const override { return {}; }
    std::optional<QString> removeProfile(const QUuid& id) override
    {
        m_journal.append(QStringLiteral("profiles.remove"));
        if (refuseSave)
            return QStringLiteral("Couldn't save your agents: disk full");
        // Removing an id that isn't in the list still succeeds, but emits no signal because
        // nothing changed.
        if (list.removeIf([&id](const AgentProfileSummary& p) { return p.id == id; }) > 0)
            emit profilesChanged();
        return std::nullopt;
    }
    // Adds without a journal entry or any check, so a test can seed profiles without disturbing
    // the recorded calls.
    void add(const AgentProfileSummary& profile)
    {
        list.append(profile);
        emit profilesChanged();
    }
    // Builds full profiles from the summaries on each call, carrying over id, name, engine and
    // brief; the returned list is a copy, and changing it doesn't affect the store.
    QList<AgentProfile> agentProfiles() const override
    {
        QList<AgentProfile> out;
        for (const AgentProfileSummary& p : list) {
            AgentProfile profile(p.id, p.name);
            profile.engine = p.engine;
            profile.brief = p.brief;
            out.append(profile);
        }
        return out;
    }
    std::optional<AgentProfile> agentProfile(const QUuid& id) const override
    {
        // The temporary list lives until the loop ends, and the match is copied into the result,
        // so no reference to it escapes.
        for (const AgentProfile& p : agentProfiles())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    Expected<AgentProfileSummary, AgentProfileSaveError> createProfile(const QString& name, CodingAgent engine,
                                                                      const QString& brief) override
    {
        m_journal.append(QStringLiteral("profiles.create"));
        if (name.trimmed().isEmpty())
            return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::emptyName, {}});
        if (refuseSave)
            return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::saveFailed, QStringLiteral("disk full")});
        // Going through add means listeners hear of the new profile before the caller receives it.
        add({QUuid::createUuid(), name.trimmed(), engine, brief});
        return list.constLast();
    }

private:
    QStringList& m_journal;
};

// Hands out threads and records requests, but runs no turns. New chats are not entered in threads,
// so threadWithID finds only what a test has put there.
class FakeChatStore final : public ChatStoreInterface {
public:
    explicit FakeChatStore(QStringList& journal) : m_journal(journal) {}

    // Each provider keeps one empty draft until something is sent in it.
    QHash<QString, QUuid> drafts;
    // One entry per request, repeats included, even when the same draft is handed back.
    QList<CodingAgent> generalChatProviders;

    ChatThreadSummary newGeneralChat(CodingAgent provider) override
    {
        m_journal.append(QStringLiteral("chats.newGeneral:") + provider.rawValue());
        generalChatProviders.append(provider);
        // Indexing inserts a null id on a provider's first request, and the reference lets the
        // next lines fill it in. Two requests for one provider thus return the same id, until a
        // test removes the draft.
        QUuid& draft = drafts[provider.rawValue()];
        if (draft.isNull())
            draft = QUuid::createUuid();
        return ChatThreadSummary{draft, provider, QStringLiteral("New chat")};
    }
    // Unlike the general chat, this makes a new id on every call, so no draft is reused.
    ChatThreadSummary newAgentChat(const AgentProfileSummary& profile) override
    {
        m_journal.append(QStringLiteral("chats.newAgent:") + profile.name);
        return ChatThreadSummary{QUuid::createUuid(), profile.engine, QStringLiteral("New chat")};
    }
    void stopTurnsOnEngineChange(const AgentProfileSummary& profile) override
    {
        m_journal.append(QStringLiteral("chats.stopTurns:") + profile.engine.rawValue());
    }
    void syncDraftsWithProfile(const AgentProfileSummary&) override { m_journal.append(QStringLiteral("chats.sync")); }

    // Agents with a running turn, and the wake turns asked for (the agent's name and the
    // texts of its mail).
    QSet<QUuid> busy;
    AgentRunEventSubject runEvents;
    // Reports at most one thread per agent, purely from busy; starting a wake turn doesn't add the
    // agent there, so a test must do so itself.
    int activeThreadCountForProfile(const QUuid& id) const override { return busy.contains(id) ? 1 : 0; }
    // Joins the mail texts with a bar: messages "hi" and "there" for Ada give
    // "chats.wake:Ada:hi|there". With no mail the entry ends in the colon.
    std::optional<QUuid> startWakeTurn(const AgentProfile& profile, const QList<AgentMessage>& mail) override
    {
        QStringList texts;
        for (const AgentMessage& m : mail)
            texts << m.text;
        m_journal.append(QStringLiteral("chats.wake:") + profile.name + QLatin1Char(':') + texts.join(QLatin1Char('|')));
        return QUuid::createUuid();
    }
    std::optional<QString> lastTurnFailure(const QUuid&) const override { return std::nullopt; }
    void addNote(const QUuid& threadID, const QString& text) override
    {
        m_journal.append(QStringLiteral("chats.note:") + threadID.toString(QUuid::WithoutBraces) + QLatin1Char(':') + text);
    }
    // Points to a member of this object, so it must not be used after the fake is destroyed.
    AgentRunEventSubject* agentRunEvents() override { return &runEvents; }
    // Records the request but archives nothing: the count is 0 whatever threads holds.
    int archiveThreadsOfProfile(const QUuid&) override
    {
        m_journal.append(QStringLiteral("chats.archive"));
        return 0;
    }

    // The threads that still exist, for notification routing.
    QHash<QUuid, ChatThreadSummary> threads;
    std::optional<ChatThreadSummary> threadWithID(const QUuid& id) const override
    {
        const auto found = threads.constFind(id);
        return found == threads.cend() ? std::nullopt : std::optional(*found);
    }

private:
    QStringList& m_journal;
};

// Makes the home folders for real, so a launched terminal has a folder to start in.
class FakeMindStore final : public AgentMindStoreInterface {
public:
    explicit FakeMindStore(QString base) : m_base(std::move(base)) {}

    QString base() const override { return m_base; }
    // Works under the root it is given, not under m_base. Calling it again is harmless, since
    // existing folders and files are kept.
    void prepareHome(const QString& root) override
    {
        QDir().mkpath(root + QStringLiteral("/skills"));
        QDir().mkpath(root + QStringLiteral("/work"));
        for (const char* name : {"/MEMORY.md", "/USER.md"}) {
            QFile file(root + QLatin1String(name));
            // The existence check has to come first: opening for writing truncates, which would
            // wipe a memory file that already has content.
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.close();
        }
    }

    // Only notes the id; the folder stays on disk.
    std::optional<QString> trashHome(const QUuid& agent) override
    {
        trashed.append(agent);
        return std::nullopt;
    }
    QList<QUuid> trashed;

private:
    QString m_base;
};

// Records the openings and applies the ledger operations to a real tab ledger.
class FakePaneStore final : public PaneStoreInterface {
public:
    explicit FakePaneStore(QStringList& journal) : m_journal(journal) {}

    struct Opened {
        CodingAgent agent;
        Workspace workspace;
        std::optional<QString> prompt;
    };
    QList<Opened> opened;
    // Grows by one with each opened terminal; a test can also fill it to pretend that sessions
    // exist.
    QList<TerminalPaneSummary> sessions;
    QHash<QUuid, QString> titles;
    TabLedger ledger;
    int handoffClears = 0;

    // Always succeeds and returns a copy of the new summary, so a profile set later appears only
    // in sessions. The ledger isn't touched: the caller adds the tab itself, which leaves
    // "panes.open" and "ledger.addTab" as separate entries whose order can be checked.
    std::optional<TerminalPaneSummary> openTerminal(CodingAgent agent, const Workspace& workspace,
                                                    const std::optional<QString>& prompt) override
    {
        m_journal.append(QStringLiteral("panes.open:") + agent.rawValue());
        opened.append(Opened{agent, workspace, prompt});
        sessions.append(TerminalPaneSummary{QUuid::createUuid(), agent, workspace.path, std::nullopt});
        return sessions.last();
    }
    void openWebSurface(const QUuid&, const Workspace&) override { m_journal.append(QStringLiteral("panes.web")); }
    // Leaves no journal entry, and an unknown session is ignored.
    void setProfileID(const QUuid& session, const QUuid& profile) override
    {
        for (TerminalPaneSummary& s : sessions)
            if (s.id == session)
                s.profileID = profile;
    }
    // Stores the trimmed title for whatever id is given, known or not; a later title replaces the
    // earlier one.
    void setCustomTitle(const QUuid& session, const QString& title) override { titles.insert(session, title.trimmed()); }
    void addTab(const QString& workspacePath, const QUuid& session) override
    {
        m_journal.append(QStringLiteral("ledger.addTab"));
        ledger.addTab(workspacePath, session);
    }
    void insertSession(const QString& workspacePath, SplitAxis axis, const QUuid& session) override
    {
        // The axis is part of the entry, so a test can tell which way a split went without
        // inspecting the ledger.
        m_journal.append(axis == SplitAxis::vertical ? QStringLiteral("ledger.insert:vertical")
                                                     : QStringLiteral("ledger.insert:horizontal"));
        ledger.insertSession(workspacePath, axis, session);
    }
    void focus(const QUuid& session) override
    {
        m_journal.append(QStringLiteral("ledger.focus"));
        ledger.focus(session);
    }
    void clearHandoffDraft() override { ++handoffClears; }
    // Without an agent the entry still ends in a colon, so its shape stays the same for every kind
    // of pane.
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override
    {
        m_journal.append(QStringLiteral("panes.track:") + rawValue(kind) + QLatin1Char(':')
                         + (agent ? agent->rawValue() : QString()));
    }

private:
    QStringList& m_journal;
};

} // namespace qv::test
