#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>

namespace qv {

// How Auto drives a pane. Stored and sent as the raw value; a text that is none of them
// yields no mode.
enum class AutoPilotMode { complete, dream, harden, review, task };

namespace AutoPilotModes {
const std::array<AutoPilotMode, 5>& allCases();
QString rawValue(AutoPilotMode mode);
std::optional<AutoPilotMode> fromRawValue(const QString& raw);
// The objective shown until the service names one; none in `task` mode, whose objective is
// the user's own goal.
std::optional<QString> openingObjective(AutoPilotMode mode);
// How the views name a mode: "Complete", "Dream", "Harden", "Review", "Custom task".
QString title(AutoPilotMode mode);
// Its symbol in the kit's symbol table.
QString icon(AutoPilotMode mode);
QString summary(AutoPilotMode mode);
} // namespace AutoPilotModes

// Where a pane's autopilot stands. `done` and `stuck` carry the reason the run ended.
class AutoPilotPhase {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString reason READ reason CONSTANT)
    Q_PROPERTY(bool isLive READ isLive CONSTANT)
public:
    enum class Kind { done, stuck, off, observing, thinking, waiting };
    Q_ENUM(Kind)

    AutoPilotPhase() = default;
    static AutoPilotPhase off() { return AutoPilotPhase(Kind::off); }
    static AutoPilotPhase observing() { return AutoPilotPhase(Kind::observing); }
    static AutoPilotPhase thinking() { return AutoPilotPhase(Kind::thinking); }
    static AutoPilotPhase waiting() { return AutoPilotPhase(Kind::waiting); }
    static AutoPilotPhase done(QString reason) { return AutoPilotPhase(Kind::done, std::move(reason)); }
    static AutoPilotPhase stuck(QString reason) { return AutoPilotPhase(Kind::stuck, std::move(reason)); }

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }
    // A run is under way: observing, thinking or waiting.
    bool isLive() const { return m_kind == Kind::observing || m_kind == Kind::thinking || m_kind == Kind::waiting; }
    bool isEnded() const { return m_kind == Kind::done || m_kind == Kind::stuck; }

    bool operator==(const AutoPilotPhase&) const = default;

private:
    explicit AutoPilotPhase(Kind kind, QString reason = {}) : m_kind(kind), m_reason(std::move(reason)) {}
    Kind m_kind = Kind::off;
    QString m_reason; // empty unless done or stuck
};

enum class AutoPilotAction { prompt, wait, complete, advance, stuck };

// One turn's question to the decision service.
struct AutoPilotTurnRequest {
    QString task;
    AutoPilotMode mode = AutoPilotMode::complete;
    QString engine;
    QString transcript;
    int turnsCompleted = 0;
    QStringList previousPrompts;
    std::optional<QString> objective;
    int objectivesCompleted = 0;
    QStringList completedObjectives;
    std::optional<QString> cwd;
    QString os = QStringLiteral("linux");

    bool operator==(const AutoPilotTurnRequest&) const = default;

    // Compact JSON with the keys in field order; absent optionals are left out.
    QByteArray toJSON() const;
};

// The service's answer. Only action, prompt, reason and objective steer a run; the rest is
// carried as it came.
struct AutoPilotDecision {
    AutoPilotAction action = AutoPilotAction::wait;
    QString prompt;
    QString reason;
    QString objective;
    QString model;
    int turnsRemaining = 0;
    int objectivesRemaining = 0;

    bool operator==(const AutoPilotDecision&) const = default;

};

// The answer's envelope {"success": Bool, "data": decision}.
struct AutoPilotDecisionEnvelope {
    bool success = false;
    AutoPilotDecision data;

    // The envelope when it decodes; otherwise why it did not (never quoting the body).
    static Expected<AutoPilotDecisionEnvelope, QString> decode(const QByteArray& body);
};

// What went wrong asking the service; description() is the sentence the user sees.
struct AutoPilotClientError {
    enum class Kind { http, notSignedIn, credits, rateLimited, busy, unreadable };

    Kind kind = Kind::http;
    int status = 0; // `http` only; 0 when no answer came
    std::optional<QString> detail;

    static AutoPilotClientError http(int status, std::optional<QString> detail = std::nullopt)
    {
        return {Kind::http, status, std::move(detail)};
    }
    static AutoPilotClientError of(Kind kind) { return {kind, 0, std::nullopt}; }

    QString description() const;
    bool operator==(const AutoPilotClientError&) const = default;
};

// A turn's failure: the service client's own error, or another one (the sign-in store's)
// known only by its description.
using AutoPilotFailure = std::variant<AutoPilotClientError, QString>;
QString describe(const AutoPilotFailure& failure);

} // namespace qv

Q_DECLARE_METATYPE(qv::AutoPilotPhase)
