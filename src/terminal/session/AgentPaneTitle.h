#pragma once

#include "app/workspaces/CodingAgent.h"
#include "terminal/session/OscTitleReading.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The title sources of one terminal pane and the rules that pick the short title it shows.
//
// Agent tools put a lot of noise in the terminal's window title: their own name, spinner
// glyphs, "ready", the working folder. A pane therefore prefers, in order, the name the user
// gave it, a title made once from the first real prompt (or adopted from the first
// meaningful window title), a meaningful live window title, and its base title. A plain
// shell shows its live window title or the base title, nothing else.
//
// Wherever these rules count or cut, a character is a user-perceived character (a grapheme
// cluster): a flag, an emoji with modifiers or a letter with combining marks is never split.
// All functions are pure; the session owning the value republishes its title when display()
// changes.
struct AgentPaneTitle {
    static constexpr int kPromptReadLimit = 512;
    static constexpr int kGeneratedTitleLimit = 56;

    std::optional<QString> custom;    // trimmed, never empty
    std::optional<QString> generated; // set at most once
    QString liveOsc;                  // the latest window title, untrimmed
    QString fallback;
    CodingAgent agent = CodingAgent::shell;

    // A new pane's value; a work title (a launch slot's) makes the generated title at once.
    static AgentPaneTitle make(QString fallback, CodingAgent agent, const std::optional<QString>& workTitle = {});

    QString display() const;
    void promptSubmitted(const QString& prompt);
    void setCustom(const QString& title);
    void setLiveOsc(const QString& title);

    bool operator==(const AgentPaneTitle&) const = default;

    static std::optional<QString> titleFromPrompt(const QString& prompt);
    static bool isIgnorablePrompt(const QString& prompt);
    static OscTitleReading readOscTitle(const QString& raw, CodingAgent agent);
    static QString truncateAtWord(const QString& text, int limit);
    // Without leading and trailing Unicode whitespace and line breaks; breaks inside stay.
    static QString trimmedWhitespaceAndNewlines(const QString& text);

    static QString removeLinks(const QString& text);
    static QString collapseWhitespace(const QString& text);
    static QStringList splitSentences(const QString& text);
    static QString stripStatusGlyphs(const QString& text);
    static bool looksLikePath(const QString& text);
    static bool isAgentStatusTitle(const QString& text, const QStringList& names);
    static bool mentionsAgent(const QString& text, const QStringList& names);
    // The names an agent goes by in its titles: display name, short name, command, raw value.
    static QStringList agentNames(CodingAgent agent);
};

} // namespace qv
