#include "terminal/TerminalModeSwitchTiming.h"

namespace qv {

namespace {
TerminalModeSwitchTiming* g_installed = nullptr;
} // namespace

TerminalModeSwitchTiming* TerminalModeSwitchTiming::installed()
{
    return g_installed;
}

void TerminalModeSwitchTiming::install(TerminalModeSwitchTiming* timing)
{
    g_installed = timing;
}

} // namespace qv
