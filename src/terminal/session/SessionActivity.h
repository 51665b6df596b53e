#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace qv {

// What a terminal pane is doing, as shown to the user: its process exited, its agent is
// working, it waits for the user, or it is idle.
struct SessionActivity {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(int exitCode MEMBER code CONSTANT)
public:
    enum Kind { exited, working, needsInput, idle };
    Q_ENUM(Kind)

    Kind kind = idle;
    int32_t code = 0; // the exit code of `exited`; 0 otherwise

    static SessionActivity makeExited(int32_t code) { return {exited, code}; }
    static SessionActivity of(Kind kind) { return {kind, 0}; }

    // The status text; a plain shell says "Running" and "Ready" where an agent pane says
    // "Working" and "Idle".
    Q_INVOKABLE QString label(bool agentPane) const;

    bool operator==(const SessionActivity&) const = default;
};

} // namespace qv
