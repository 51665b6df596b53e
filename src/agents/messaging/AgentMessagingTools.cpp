/*
 * Carries mail between agents at its text end: it answers the two messaging tool calls, builds the
 * mail and teammates parts of a system prompt, and opens the thread in which an idle agent is
 * woken. A send matches the given name against the router's roster, hands the message to the
 * router and words the router's verdict for the calling agent. On the receiving side
 * composeAgentSystemPrompt adds pending mail to a briefing and reports the ids it carried, while
 * startWakeTurn sends a user text that points at that section. Nothing here stores a message or
 * marks one delivered.
 */
#include "AgentMessagingTools.h"

#include "agents/MemoryScreening.h"
#include "agents/PromptFence.h"
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/profiles/AgentMentionSource.h"
#include "base/UuidSource.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatStore.h"
#include "mcp/MCPToolDescriptor.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcMessagingTools, "qv.agents.messaging")

AgentToolOutcome reply(const QString& text, bool error = false)
{
    return AgentToolOutcome{MCPCallToolResult::text(text, error), std::nullopt};
}

// A reason as a sentence of its own: trimmed and ended with a full stop.
QString sentence(const QString& reason)
{
    QString out = reason.trimmed();
    // The stock clause starts in lower case because both callers put the result straight after a
    // colon.
    if (out.isEmpty())
        return QStringLiteral("its last wake turn failed.");
    // Callers append a further sentence, so "engine busy" becomes "engine busy." while "Really?"
    // keeps its own mark.
    if (!out.endsWith(QLatin1Char('.')) && !out.endsWith(QLatin1Char('!')) && !out.endsWith(QLatin1Char('?')))
        out += QLatin1Char('.');
    return out;
}

} // namespace

const QList<MCPTool>& agentMessagingTools()
{
    // Loaded on the first call and kept for the run, so the returned reference stays valid. A
    // refused load is kept as well, as an empty list, and is not tried again.
    static const QList<MCPTool> tools = [] {
        auto loaded = loadMCPToolDescriptors({QStringLiteral(":/qv/agents/messaging/tools/agents_list.json"),
                                              QStringLiteral(":/qv/agents/messaging/tools/agent_send.json")});
        if (!loaded) {
            qCCritical(lcMessagingTools).noquote() << "messaging tool descriptor refused:" << loaded.error().text();
            return QList<MCPTool>();
        }
        return *loaded;
    }();
    return tools;
}

QString teammateListLine(const AgentProfile& profile)
{
    const QString brief = profile.brief.trimmed();
    // Without a line break indexOf gives -1, and left(-1) returns the whole string, so a one-line
    // brief is kept entire.
    QString firstLine = brief.left(brief.indexOf(QLatin1Char('\n')));
    if (firstLine.isEmpty())
        firstLine = QStringLiteral("no brief");
    QString line = QStringLiteral("- ") + profile.name + QStringLiteral(" \u2014 ") + firstLine;
    if (!profile.allowAgentMessaging)
        line += QStringLiteral(" \u00B7 not taking messages");
    return line;
}

QString runAgentsListTool(const QUuid& agentID, const AgentMessageRouter& router)
{
    const QList<AgentProfile> teammates = router.teammates(agentID);
    if (teammates.isEmpty())
        return QStringLiteral("You have no teammates yet \u2014 you are the builder's only agent.");
    QStringList lines;
    for (const AgentProfile& teammate : teammates)
        lines.append(teammateListLine(teammate));
    return lines.join(QLatin1Char('\n'));
}

QString agentHandleKey(const QString& name)
{
    // Keys are only compared with other keys, so the typed name and the roster names must both
    // pass through here.
    return AgentMentionSource::folded(AgentMentionSource::handle(name));
}

AgentToolOutcome runAgentSendTool(const AgentToolArguments& arguments, const QUuid& agentID,
                                  const std::optional<QUuid>& originThreadID, AgentMessageRouter& router)
{
    const std::optional<QString> to = toolStringArgument(QStringLiteral("to"), arguments);
    const std::optional<QString> message = toolStringArgument(QStringLiteral("message"), arguments);
    if (!to)
        return reply(QStringLiteral("to is required \u2014 a teammate's name."), true);
    if (!message)
        return reply(QStringLiteral("message is required."), true);
    // Screened before the name is looked up, so refused text goes back to the caller and never
    // reaches the router.
    if (const std::optional<QString> refusal = screenMemoryText(*message))
        return reply(*refusal, true);

    // The whole roster, the caller included: naming oneself reaches the router, which says so.
    const QList<AgentProfile> roster = router.teammates();
    const QString wanted = agentHandleKey(*to);
    // When two names share a key, the first in roster order gets the message.
    const auto recipient = std::find_if(roster.begin(), roster.end(),
                                        [&](const AgentProfile& profile) { return agentHandleKey(profile.name) == wanted; });
    if (recipient == roster.end()) {
        QString text = QStringLiteral("No agent named ") + *to + QStringLiteral(". ");
        // The error lists the caller's own teammates rather than the roster searched above, which
        // includes the caller, so the agent can try again with a name from the list.
        const QList<AgentProfile> teammates = router.teammates(agentID);
        if (teammates.isEmpty()) {
            text += QStringLiteral("You have no teammates.");
        } else {
            QStringList names;
            for (const AgentProfile& teammate : teammates)
                names.append(teammate.name);
            text += QStringLiteral("Teammates: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
        }
        return reply(text, true);
    }

    const AgentMessageSendResult sent = router.send(*message, AgentMessage::Party::agent(agentID), *recipient, originThreadID);
    switch (sent.kind) {
    // In a refusal sent.text is the whole answer; in the three kinds below it is the name that
    // completes "Sent to ".
    case AgentMessageSendResult::Kind::refused:
        return reply(sent.text, true);
    case AgentMessageSendResult::Kind::waking:
    case AgentMessageSendResult::Kind::queued:
    // A held message counts as sent too: the reply is no error and the change is recorded, and
    // only the tail tells the agent why nobody is reading it yet.
    case AgentMessageSendResult::Kind::held: {
        QString tail;
        if (sent.kind == AgentMessageSendResult::Kind::waking)
            tail = QStringLiteral(". It is free, so it picks this up now.");
        else if (sent.kind == AgentMessageSendResult::Kind::queued)
            tail = QStringLiteral(". It is mid-task and reads this at its next turn.");
        else
            tail = QStringLiteral(", but it can't be woken now: ") + sentence(sent.detail)
                + QStringLiteral(" The message waits until it can take a turn.");
        AgentToolOutcome outcome = reply(QStringLiteral("Sent to ") + sent.text + tail);
        outcome.change = AgentMindChange{AgentMindChange::Kind::messaged, sent.text, *message};
        return outcome;
    }
    }
    // Each case above returns, so only a kind outside them gets here, and it is answered as an
    // error.
    return reply(sent.text, true);
}

QString mailSenderName(const AgentMessage& message)
{
    // The name comes from the message itself, not from the roster, so naming a sender needs no
    // profile.
    if (message.from.isBuilder())
        return QStringLiteral("the builder");
    return message.fromName.isEmpty() ? QStringLiteral("a teammate") : message.fromName;
}

std::optional<QString> composeMailSection(const QList<AgentMessage>& messages, UuidSource& uuids)
{
    if (messages.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const AgentMessage& message : messages) {
        // A fence of its own per message, longer than any backtick run in it, so no message
        // can close its block and speak as the prompt.
        lines.append(QStringLiteral("- From ") + mailSenderName(message) + QStringLiteral(": ")
                     + fencedPromptBlock(message.text, promptFenceTag(uuids)));
    }
    // "You will not see these again" relies on the carried ids being marked delivered afterwards;
    // a message left pending would be offered again at a later turn.
    return QStringLiteral("## Messages\n\nMail that arrived since your last turn. Deal with each one as part of this "
                          "turn \u2014 reply with `agent_send` when the sender needs an answer, otherwise just do the "
                          "work. You will not see these again.\n\n")
        + lines.join(QLatin1Char('\n'));
}

std::optional<QString> composeTeammatesSection(const QStringList& teammateNames)
{
    if (teammateNames.isEmpty())
        return std::nullopt;
    QStringList handles;
    for (const QString& name : teammateNames)
        handles.append(QLatin1Char('@') + AgentMentionSource::handle(name));
    return QStringLiteral("## Your teammates\n\nOther agents work for the same builder: ") + handles.join(QStringLiteral(", "))
        + QStringLiteral(". Use `agents_list` to see who does what, and `agent_send` (to=name, message=\u2026) to hand one "
                         "of them work or ask a question. A message wakes the teammate in its own chat \u2014 replies "
                         "come back to you the same way, so say what you need and stop rather than waiting. Keep a "
                         "message short and self-contained; put anything long in a file under work/ and send the "
                         "path. Message a teammate only when the work is genuinely theirs \u2014 relaying for the sake "
                         "of it burns the builder's money. The builder reads all of this traffic.");
}

QStringList wakeSenderNames(const QList<AgentMessage>& messages)
{
    // Duplicates are dropped by name, not by agent: two messages from "Scout" and one from the
    // builder give "Scout", "the builder", with "S" sorting before "t".
    QStringList names;
    QSet<QString> seen;
    for (const AgentMessage& message : messages) {
        const QString name = mailSenderName(message);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // Code-point order: UTF-16 order differs from it only above U+FFFF, so compare as UCS-4.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return names;
}

QString composeWakePrompt(const QList<AgentMessage>& messages)
{
    return QStringLiteral("You were woken because mail arrived from ") + wakeSenderNames(messages).join(QStringLiteral(", "))
        + QStringLiteral(" \u2014 this is not a live conversation with the builder. The messages are in the ## Messages "
                         "section of your briefing. Handle them: do the work they ask for, reply with `agent_send` "
                         "where a reply is due, and if there is genuinely nothing to do, reply with exactly [SILENT] "
                         "and stop. The builder will read this transcript later.");
}

AgentSystemPrompt composeAgentSystemPrompt(const QString& briefing, const AgentPromptMail& mail, UuidSource& uuids)
{
    AgentSystemPrompt prompt{briefing, {}};
    // Claude gets the mail on every turn, another engine only when its turn does not resume a
    // session. When the mail is left out carriedMessageIDs stays empty, so the caller has nothing
    // to mark delivered and the mail waits.
    if (mail.engine == CodingAgent::claude || !mail.resumes) {
        if (const std::optional<QString> section = composeMailSection(mail.pending, uuids)) {
            prompt.text += QStringLiteral("\n\n") + *section;
            // Filled in the same branch that adds the text, so an id is listed only when its
            // message is in the prompt.
            for (const AgentMessage& message : mail.pending)
                prompt.carriedMessageIDs.append(message.id);
        }
    }
    // Independent of the mail above: an agent that may not message still reads what is pending,
    // but is told of no teammates.
    if (mail.allowMessaging) {
        if (const std::optional<QString> section = composeTeammatesSection(mail.teammateNames))
            prompt.text += QStringLiteral("\n\n") + *section;
    }
    return prompt;
}

QString wakeFailureNote(const QString& name, const QString& reason)
{
    return name + QStringLiteral(" couldn't be woken for your message: ") + sentence(reason)
        + QStringLiteral(" The message waits until it can take a turn.");
}

std::optional<QString> wakeBlocker(CodingAgent engine)
{
    // The same test guards startWakeTurn, so a blocker is given for exactly those engines it would
    // turn away.
    if (ChatEngineProfile::forAgent(engine))
        return std::nullopt;
    return QStringLiteral("it runs only in a terminal, where mail doesn't reach it.");
}

std::optional<ChatThread> startWakeTurn(ChatStore& store, const AgentProfile& profile,
                                        const QList<AgentMessage>& messages)
{
    if (!ChatEngineProfile::forAgent(profile.engine) || messages.isEmpty())
        return std::nullopt;
    // Done before the new thread is created, because that thread is itself empty until sendTurn
    // and must not be among the drafts discarded.
    store.discardEmptyDrafts(profile.id, std::nullopt);
    ChatThread thread = store.createAgentThread(profile);
    thread.setTitle(QStringLiteral("Mail from ") + wakeSenderNames(messages).join(QStringLiteral(", ")));
    // A wake starts without an earlier session. On an engine other than Claude a resumed turn
    // would leave out the very mail it was started for.
    thread.setResumeCursor(std::nullopt);
    // The title and the cursor were changed on a local copy; they have to be in the store before
    // sendTurn looks the thread up by id.
    store.replaceThread(thread);
    store.sendTurn(composeWakePrompt(messages), {}, thread.id(), profile);
    // The local copy dates from before the turn, so the store's current thread is preferred and
    // the copy serves only when the store no longer has it.
    if (const ChatThread* current = store.threadWithID(thread.id()))
        return *current;
    return thread;
}

} // namespace qv
