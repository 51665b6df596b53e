#pragma once

#include "base/Expected.h"
#include "app/store/JSONDecodeError.h"
#include "app/workspaces/LaunchContinuity.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qv {

// An sRGB colour with components in 0...1 and opacity 1. Core code has no QColor; views
// convert.
struct AgentTint {
    double red = 0, green = 0, blue = 0;
    bool operator==(const AgentTint&) const = default;
};

// What launchCommand needs besides the agent.
struct LaunchOptions {
    std::optional<QString> prompt;
    std::optional<QString> executablePath;
    std::optional<int> webPort;
    QStringList extraArguments;
    std::optional<LaunchContinuity> continuity;
    // The prompt stays out of the line: the line names it as the first positional parameter
    // ("$1"), and the caller passes the prompt as that parameter after the line, so no shell
    // ever parses its text.
    bool promptAsParameter = false;
};

// A launch line and whether it reads the prompt from its first positional parameter.
struct LaunchLine {
    QString command;
    bool takesPromptParameter = false;
};

// The closed list of outside agent tools the app can run, plus a plain shell, with every
// per-tool value (names, executables, looks, install hints, prompt templates) and the one
// shell line that starts a tool in a terminal pane.
//
// Stored as its raw value. Decoding is exact: an unknown or differently-cased raw value
// decodes to nothing, so a record written by a newer build is skipped rather than launched
// as some other tool.
class CodingAgent {
public:
    enum Value { claude, codex, cursor, gemini, copilot, droid, opencode, deepseek, grok, amp, antigravity, aider, shell };

    constexpr CodingAgent(Value v) : m_value(v) {}
    constexpr Value value() const { return m_value; }
    constexpr bool operator==(const CodingAgent&) const = default;

    static const std::array<CodingAgent, 13>& allCases();
    static std::optional<CodingAgent> fromRawValue(const QString& raw);
    static Expected<CodingAgent, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const { return rawValue(); }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;
    QString shortName() const;
    std::optional<QString> vendor() const;
    // The bare command word used when no resolved executable path is known.
    QString defaultCommand() const;
    // Names to look for on PATH, in preference order; never empty.
    QStringList executableNames() const;
    QString symbolName() const;
    std::optional<QString> logoAssetName(bool isDark) const;
    AgentTint tint() const;
    std::optional<QString> installHint() const;
    // "{command}" stands for the command, "{prompt}" for the quoted prompt. None for the
    // tools that get their first prompt typed into the terminal after start.
    std::optional<QString> promptTemplate() const;

    // The POSIX sh line that starts this tool; empty for the shell. Every piece that comes
    // from outside (path, arguments, ids, prompt) is single-quoted; the line is meant for
    // `<shell> -c`.
    QString launchCommand(const LaunchOptions& options = {}) const { return launchLine(options).command; }
    LaunchLine launchLine(const LaunchOptions& options) const;

    // Single-quotes a text for a POSIX shell: ' becomes '\'' and the whole is wrapped.
    static QString shellQuoted(const QString& text);

private:
    Value m_value;
};

size_t qHash(CodingAgent agent, size_t seed = 0);

} // namespace qv
