#pragma once

#include "telemetry/log/PerfCategory.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

// The named intervals and events of the application. The raw value indexes the statistics
// and is what a telemetry row carries; the name is the text written for it.
enum class PerfSignpostID : uint16_t {
    appLaunch, appFirstFrame, appInteractive, appTerminate, appHang,
    storeLoad, storeSave,
    authRestore, authPrewarm, authSignInOpen,
    probeAgents,
    ptySpawn, ptyFeed,
    chatTurn, chatSpawn, chatBatch, chatParse, chatApply,
    renderBody, hudDraw,
    sampleTick,
    modeSwitch, modeSwitchSettle,
};

inline constexpr uint16_t kPerfSignpostCount = 23;

// Every signpost in raw-value order.
const std::array<PerfSignpostID, kPerfSignpostCount>& allPerfSignposts();

// Fails for raw values of 23 and above.
std::optional<PerfSignpostID> perfSignpostFromRawValue(uint16_t raw);

constexpr uint16_t rawValue(PerfSignpostID id) { return uint16_t(id); }

// Static NUL-terminated ASCII, usable without conversion.
const char* name(PerfSignpostID id);
PerfCategory category(PerfSignpostID id);

// The name of any raw value: "perf.unknown" outside the table. Static text.
const char* perfSignpostNameText(uint16_t raw);

// The form in which a token carries its signpost.
struct PerfSignpost {
    PerfSignpostID id;
    bool operator==(const PerfSignpost&) const = default;
};

namespace Perf {
// Element i is the name of the signpost whose raw value is i; built once.
const std::array<QString, kPerfSignpostCount>& signpostNames();
// The name of a raw value; "perf.unknown" at or beyond the table's end.
QString signpostName(uint16_t raw);
} // namespace Perf

} // namespace qv
