#pragma once

#include <QObject>

#include <cstdint>

namespace qv {

// Whether a terminal pane's process runs, or how it ended.
struct SessionStatus {
    Q_GADGET
    Q_PROPERTY(bool isRunning READ isRunning CONSTANT)
    Q_PROPERTY(int exitCode READ exitCode CONSTANT)
public:
    enum Kind { exited, running };
    Q_ENUM(Kind)

    Kind kind = running;
    int32_t code = 0; // the exit code; 0 while running

    static SessionStatus makeRunning() { return {}; }
    static SessionStatus makeExited(int32_t code) { return {exited, code}; }

    bool isRunning() const { return kind == running; }
    int exitCode() const { return code; }

    bool operator==(const SessionStatus&) const = default;
};

} // namespace qv
