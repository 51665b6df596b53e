#pragma once

// Follows one switch of the window's work mode from the moment it is asked for until the
// window has settled, then writes one report line to standard error:
//
//   ModeSwitchTrace::begin(u"code", u"agent", u"tap");     // opens "mode.settle"
//   ModeSwitchTrace::apply(u"agent", [&] { ...switch... });  // times it as "mode.switch"
//   ModeSwitchTrace::markPhase(u"snapRoute");               // inside, or from views
//
// Vocabulary: a *phase* is a named mark (milliseconds since the previous named mark, the
// first one since begin) or a *turn entry* ("turn-1", "turn-2": milliseconds since begin at
// which the first two turns of the event loop after begin ran). *Timings* add up under a
// name; *notes* are short texts; *bodies* count view rebuilds (Perf::bodyEval).
//
// A trace ends either when its settle item runs 0.22 s after begin ("settled") or when the
// next begin arrives first ("superseded"). The report flags a switch whose last recorded
// phase came 100 ms or more after begin: that is how long the user waited for the window
// to answer. The settle delay itself is not part of it.
//
// Main thread only; the state is one process-wide value without a lock. With telemetry off
// nothing is ever opened and apply just runs its body. Modes are passed as their raw values
// ("agent", "code", "chat"), so this layer does not depend on the window's types.

#include "PerfLevel.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace qv {

class ModeSwitchTrace {
public:
    struct Phase {
        QString name;
        double ms = 0;
        bool operator==(const Phase&) const = default;
    };

    // What finish writes, built once when the trace closes.
    struct Report {
        QString from;
        QString to;
        QString reason;
        QString finish;          // "settled" or "superseded"
        double applyMs = 0;      // the timing "apply", 0 without one
        double settleMs = 0;     // begin to finish
        double answeredMs = 0;   // begin to the last recorded phase, 0 without phases
        int64_t turns = 0;
        QList<Phase> phases;
        QMap<QString, int64_t> bodies;
        QMap<QString, double> bodyMs;
        QMap<QString, QString> notes;

        static constexpr double kRedlineMs = 100.0;
        bool overAckRedline() const { return answeredMs >= kRedlineMs; }

        // One JSON object on one line, members in their fixed order, no white space.
        QByteArray json() const;
        // "QVONE_MODE_SWITCH ", the JSON and a line feed: what goes to standard error.
        QByteArray line() const;
    };

    static constexpr int kSettleDelayMs = 180 + 40;

    // Monotonic nanoseconds; the steady clock unless a test replaces it (nullptr restores it).
    using Clock = uint64_t (*)();
    static void setClock(Clock clock);

    // Ends an open trace as "superseded" and opens a new one. Nothing with telemetry off.
    static void begin(QStringView from, QStringView to, QStringView reason);

    // Runs `body` exactly once. With telemetry on it is timed inside "mode.switch" and
    // recorded as the timing "apply"; a trace from `mode` to itself (reason "apply") is
    // opened first when none is open.
    template <class Body>
    static void apply(QStringView mode, Body&& body)
    {
        if (Perf::level() == 0) {
            body();
            return;
        }
        const uint64_t startedAt = applyWillRun(mode);
        body();
        applyDidRun(startedAt);
    }

    static void markPhase(QStringView name);
    static void addTiming(QStringView name, double ms);
    static void note(QStringView key, QStringView value);
    static bool isActive();

    // One evaluation of a view's body, for the open trace (Perf::bodyEval calls it).
    static void countBody(const char* name);

private:
    static uint64_t applyWillRun(QStringView mode);
    static void applyDidRun(uint64_t startedAt);
    static void turnProbe();
    static void finish(QStringView how);
};

} // namespace qv
