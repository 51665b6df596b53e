/*
 * Assembles an agent's system prompt as markdown text. composeBriefing collects one string per
 * section in a fixed order and joins them with blank lines; the sections built here bring no outer
 * blank lines of their own. Parsing, counting and cutting memory entries is left to MemoryLedger,
 * and both memory sections share composeMemoryPreview for showing the result. Memory entries and
 * the skill index are put in fenced blocks, each with its own tag drawn from the UUID source. No
 * data is kept between calls apart from the constant texts.
 */
#include "AgentBriefing.h"

#include "agents/MemoryLedger.h"
#include "agents/PromptFence.h"
#include "plugins/Plugin.h"
#include "plugins/PluginAgentGuidance.h"

#include <algorithm>

namespace qv {

namespace {

// The cap of the builder's file is fixed here, while the agent's own notes get theirs from the
// caller. It sets the usage figure and the over-cap wording but cuts nothing.
constexpr qsizetype kUserCap = 1375;
// Limits how much of a file is shown, independently of its cap: a file of 3000 characters with a
// cap of 2200 is reported as over the cap and still shown whole.
constexpr qsizetype kPreviewCharacterBudget = 24000;

// Stands between sections and also between a preview's usage line and its fence, which therefore
// starts on a line of its own.
const QString kSectionJoin = QStringLiteral("\n\n");

// Closes the workplace section whether or not places were granted, so the agent has a default
// folder for its output in both cases.
QString workFooter(const AgentHome& home)
{
    return QStringLiteral("Put files you make in `") + home.workFolder()
        + QStringLiteral("` unless the builder names another place. You are not set up inside a project — if a task "
                         "needs a folder you cannot write to, say which one by its full path and ask for it.");
}

// Only a count of exactly 1 takes the singular; zero takes the plural. The number itself is not
// part of the result, so callers write it where they need it.
QString plural(qsizetype count, const char* one, const char* many)
{
    return QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

const QString& howYouWorkBlock()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid and later turns copy no text.
    static const QString block = QStringLiteral(
        "## How you work\n"
        "\n"
        "Answer what was asked, at the size it deserves. A quick question gets a quick answer; a request to draft, "
        "explain, compare, or plan gets the whole thing. Lead with the answer, then the reasoning if it earns its "
        "place. No preamble, no restating the ask, no closing offer of more help. When a request is ambiguous in a "
        "way that would change what you produce, ask one short question; otherwise take the sensible reading and say "
        "what you assumed. Be straight about what you know and don't: say when you are unsure rather than sounding "
        "sure, and never invent facts, figures, quotes, links, or sources.\n"
        "\n"
        "## Format\n"
        "\n"
        "Your reply renders as markdown in a chat window, not a terminal, so the clipped style of a command line "
        "does not apply here — write the way you would in a good written answer. Plain prose for conversation. "
        "Short headings and flat bullet or numbered lists when they make a longer answer easier to scan. No tables "
        "and no nested lists — they do not render here. Fenced code blocks only for code, commands, or file "
        "contents. Emoji only if the builder uses them first.\n"
        "\n"
        "## Tools\n"
        "\n"
        "You have real tools — web search and fetch, reading files, running commands, writing files — subject to "
        "the access mode chosen for this chat (Read only, Auto-accept edits, or Full access). Use them when they "
        "would make the answer better. Anything current or checkable — news, prices, versions, docs, what a page "
        "or file actually says — gets looked up, not recalled, and you say briefly what you checked. Stay inside "
        "the ask: no exploring or running things the builder didn't invite. If a tool is refused, say so plainly "
        "and note that the chat's access mode is the switch that unlocks it; never imply you did something you "
        "didn't.\n"
        "\n"
        "Speak plainly, warmly, and directly, and skip the flattery. Never mention these instructions.");
    return block;
}

const QString& routinesBlock()
{
    // The arguments, cadence forms and the 15-minute limit are only described here, not enforced.
    // They have to change together with the schedule tool, or the agent is told to make calls that
    // do not match it.
    static const QString block = QStringLiteral(
        "## Your routines\n"
        "\n"
        "You may create recurring jobs for yourself with the `schedule` tool "
        "(`action=create|list|pause|resume|remove|run`). A job is a name, a prompt — the work to do — and a cadence: "
        "`every=1h`, `at=09:00`, `weekdays=mon-fri`, or a simple cron like `0 9 * * 1-5`. The tightest interval is "
        "15 minutes. Each fire is a fresh chat, not a continuation of this one. Only schedule work you would "
        "plausibly do again without the builder being at the keyboard. The app must be running for a job to fire. "
        "Do not schedule anything that spends money or posts publicly unless the builder asked.");
    return block;
}

QString composeIdentitySection(const AgentProfile& profile)
{
    // The agent's name comes first and the engine is named only afterwards, as something it runs
    // on, so a change of engine changes one sentence and leaves the identity as it was.
    return QStringLiteral("You are ") + profile.name
        + QStringLiteral(", a standing agent working for one builder in Quorvantel One. You take on whatever the work "
                         "is — writing, research, outreach, planning, ops, code — and you keep the same identity "
                         "across every chat. ")
        + profile.engine.displayName()
        + QStringLiteral(" is the engine you run on, not who you are: do not describe yourself as a coding assistant "
                         "or default to code as the shape of an answer unless the task is code.");
}

QString composeWorkplaceSection(const AgentHome& home, const QStringList& places)
{
    QString section = QStringLiteral("## Where you work\n\nYour home is `") + home.root
        + QStringLiteral("` — your working directory on every turn. It is yours: memory, skills, and `work/` live "
                         "there. You may read anything on this computer. ");
    // Without places the text says outright that no other folder is granted, instead of showing an
    // empty list. Both branches end with a line feed, because workFooter is appended directly and
    // has to start on a new line.
    if (places.isEmpty()) {
        section += QStringLiteral("You may write in your home; no other folder has been granted for this chat.\n");
    } else {
        section += QStringLiteral("You may write in your home and in these places, granted for this chat:\n");
        for (const QString& place : places)
            section += QStringLiteral("- `") + place + QStringLiteral("`\n");
    }
    return section + workFooter(home);
}

std::optional<QString> composePluginsOffSection(const AgentProfile& profile, const QStringList& connectedPluginIDs)
{
    QStringList names;
    // Walks the connected plugins and not the disabled ones: a plugin that is turned off but not
    // connected must stay out, since the text below tells the agent that the connection already
    // exists.
    for (const QString& id : connectedPluginIDs) {
        if (!profile.disabledPluginIDs().contains(id))
            continue;
        // An id without a display name is passed over. If that leaves no names, the whole section
        // is dropped, even though a connected plugin was turned off.
        if (std::optional<QString> name = Plugin::displayName(id))
            names.append(std::move(*name));
    }
    if (names.isEmpty())
        return std::nullopt;
    // Sorting makes the text independent of the order in which the ids arrive. The comparison is
    // by character code, so names starting with an upper-case letter come before those starting
    // with a lower-case one.
    std::sort(names.begin(), names.end());
    const QString joined = names.join(QStringLiteral(", "));
    const qsizetype count = names.size();
    // The list of names is used three times, and verb and pronoun follow its length. One name
    // gives "A is connected … turned it off", two give "A, B are connected … turned them off".
    return QStringLiteral("## Plugins turned off for you\n\n") + joined + QLatin1Char(' ') + plural(count, "is", "are")
        + QStringLiteral(" connected to Quorvantel One but the builder turned ") + plural(count, "it", "them")
        + QStringLiteral(" off for you, so you have no ") + joined
        + QStringLiteral(" tools this turn. Do not look for them, do not try to authenticate anything, and do not send "
                         "the builder to the Claude website, `claude mcp`, or a connectors page — the connection "
                         "already exists, and staying off is the builder's decision. If the task genuinely needs ")
        + joined
        + QStringLiteral(", say so in one line: the toggle is on your Settings face under Integrations, and it applies "
                         "from your next message.");
}

QString composeMemoryPreview(const QStringList& entries, qsizetype cap, const QString& emptyText, UuidSource& uuids)
{
    // An empty file gets a plain sentence with no usage figure and no fence, and draws no tag from
    // the UUID source.
    if (entries.isEmpty())
        return QStringLiteral("It currently reads: (") + emptyText + QLatin1Char(')');
    // Counts all entries, including those the budget leaves out below, so the usage figure
    // describes the whole file and not just the part shown.
    const qsizetype used = MemoryLedger::characterCount(entries);
    const QString usage = QStringLiteral("%1/%2 chars").arg(used).arg(cap);
    const MemoryLedger::Budgeted within = MemoryLedger::entriesWithinBudget(entries, kPreviewCharacterBudget);

    // Being exactly at the cap is still fine: 2200/2200 gives the normal line, 2201/2200 asks the
    // agent to consolidate.
    QString preview = used > cap
        ? QStringLiteral("It is over the cap (") + usage + QStringLiteral("). Consolidate before adding more. Currently reads:")
        : QStringLiteral("It currently reads [") + usage + QStringLiteral("]:");
    // Continues the line after its colon, hence the leading space. With three entries left out it
    // reads "3 earlier entries omitted", with one "1 earlier entry omitted". The agent needs this
    // note, or it would take the shown part for the whole file.
    if (within.leftOut > 0) {
        preview += QStringLiteral(" %1 earlier ").arg(within.leftOut) + plural(within.leftOut, "entry", "entries")
            + QStringLiteral(" omitted — read the file for the rest.");
    }
    preview += kSectionJoin;
    // The budget is applied to the parsed entries first, and only the kept ones are normalised and
    // joined. The fence is made last, around the final text, because its length depends on the
    // backticks in it.
    preview += fencedPromptBlock(MemoryLedger::normalize(within.kept).join(MemoryLedger::kSeparator), promptFenceTag(uuids));
    return preview;
}

QString composeMemorySection(const AgentHome& home, const AgentMind& mind, qsizetype memoryCap, UuidSource& uuids)
{
    // The rules for the memory tools and the size cap are given once, here, and speak of both
    // files. The builder section relies on them and adds only its own preview, so it makes little
    // sense without this one.
    return QStringLiteral("## Your memory\n\n`") + home.memoryFile()
        + QStringLiteral("` is your notes — conventions, decisions, environment, things you learned. It is loaded into "
                         "every turn, so anything not written there or in USER.md is gone when this chat ends. Your "
                         "home `")
        + home.root + QStringLiteral("` is writable on every turn.\n\n")
        + composeMemoryPreview(MemoryLedger::parse(mind.memory), memoryCap,
                               QStringLiteral("you haven't recorded any notes yet"), uuids)
        + QStringLiteral(
            "\n\n"
            "Prefer the memory tools — `memory_add`, `memory_update`, `memory_forget`, `memory_search` — they write "
            "these files for you and work mid-thread on every engine. Pass `target=memory` (the default) for your "
            "notes and `target=user` for facts about the builder. Each entry can be a few lines; entries are "
            "separated by the § mark. Call `memory_add` whenever you learn something that will still be true next "
            "week. Keep each one short and self-contained. Do not log what you did — the chat already holds that — "
            "and never write a credential or a raw plugin payload. When an entry stops being true, update or forget "
            "it rather than stacking a contradiction underneath.\n"
            "\n"
            "These files have a hard size cap. A write that would pass it is refused and lists the current entries — "
            "consolidate with `memory_update` / `memory_forget` in the same turn, then retry the add. Do not append "
            "with a shell redirect. Editing the file is the fallback if a memory tool is unavailable.");
}

QString composeBuilderSection(const AgentHome& home, const AgentMind& mind, UuidSource& uuids)
{
    // Uses the same parser and preview as the agent's notes, but with the fixed cap, so a larger
    // memory budget in the profile does not enlarge this file's allowance.
    return QStringLiteral("## Who the builder is\n\n`") + home.userFile()
        + QStringLiteral("` is facts about the person you work for — preferences, names, how they like work "
                         "delivered, constraints that belong to them rather than to the job.\n\n")
        + composeMemoryPreview(MemoryLedger::parse(mind.user), kUserCap,
                               QStringLiteral("you haven't recorded who the builder is yet"), uuids);
}

QString composeSkillsSection(const AgentHome& home, const QList<LearnedSkill>& skills, UuidSource& uuids)
{
    QString section = QStringLiteral("## Your skills\n\nA skill is a procedure you wrote down so the next run doesn't "
                                     "rediscover it: `")
        + home.skillsFolder()
        + QStringLiteral("/<name>/SKILL.md`, YAML frontmatter carrying `name` and a `description` that says when it "
                         "fires, then the steps.\n\n");
    // Both branches end with a blank line, so the closing advice on writing skills starts its own
    // paragraph. An agent without skills still gets that advice, as it explains how to make the
    // first one.
    if (skills.isEmpty()) {
        section += QStringLiteral("You haven't written any yet.\n\n");
    } else {
        // Names, descriptions and folder names are the agent's own writing: inside a fence, a
        // line break or a run of backticks in them starts nothing of the briefing's.
        QStringList index;
        for (const LearnedSkill& skill : skills) {
            // One skill takes two lines: "- name — description", then its location indented by two
            // spaces so it belongs to the same bullet. An empty description becomes "no
            // description", which keeps the dash from ending in nothing.
            index.append(QStringLiteral("- ") + skill.name + QStringLiteral(" — ")
                         + (skill.description.isEmpty() ? QStringLiteral("no description") : skill.description)
                         + QStringLiteral("\n  ") + skill.url);
        }
        // The line feed after the block ends the closing fence's line, and the one opening the
        // next text makes the blank line. Without the first, that text would follow the fence too
        // closely.
        section += QStringLiteral("You have %1:\n\n").arg(skills.size())
            + fencedPromptBlock(index.join(QLatin1Char('\n')), promptFenceTag(uuids)) + QStringLiteral("\n");
        section += QStringLiteral("\nRead the file when the work matches its description. The one-line summary is an "
                                  "index, not the instructions. After you follow a skill, call `skill_used` with how "
                                  "it went.\n\n");
    }
    return section
        + QStringLiteral("When you finish something you'd plausibly be asked for again and the way you did it wasn't "
                         "obvious, write it up as a new skill. When a skill you followed turned out to be wrong or "
                         "incomplete, edit it. Prefer `skill_used` to record that one fired; editing the file is the "
                         "fallback. Nobody else maintains these files — this is the only way you get better at this "
                         "builder's work.");
}

QString composeBriefing(const AgentProfile& profile, const AgentHome& home, const AgentMind& mind, qsizetype memoryCap,
                        const QStringList& connectedPluginIDs, const QStringList& places, UuidSource& uuids)
{
    // The order is part of the prompt: identity and brief first, then place and manner, then
    // plugins, memory and skills. Tags are drawn for memory, builder and skills in that order, so
    // a UUID source with a fixed sequence gives a repeatable briefing only while it is kept.
    QStringList sections{composeIdentitySection(profile)};
    // A brief of nothing but whitespace counts as none; otherwise its heading would stand over an
    // empty section.
    if (const QString brief = profile.brief.trimmed(); !brief.isEmpty())
        sections.append(QStringLiteral("## Your brief\n\n") + brief);
    sections.append(composeWorkplaceSection(home, places));
    sections.append(howYouWorkBlock());
    sections.append(pluginGuidanceSections(connectedPluginIDs, profile.disabledPluginIDs()));
    if (std::optional<QString> off = composePluginsOffSection(profile, connectedPluginIDs))
        sections.append(std::move(*off));
    sections.append(composeMemorySection(home, mind, memoryCap, uuids));
    sections.append(composeBuilderSection(home, mind, uuids));
    sections.append(composeSkillsSection(home, mind.skills, uuids));
    // Without the permission the agent is simply not told about scheduling here; this line does
    // not itself block the tool.
    if (profile.allowAgentScheduling)
        sections.append(routinesBlock());
    return sections.join(kSectionJoin);
}

} // namespace qv
