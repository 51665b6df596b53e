#pragma once

#include "panes/launch/LaunchWizardSupport.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"

#include <memory>

namespace qv::test {

// A store of live panes whose terminal panes start the tools the probe found, through
// /bin/sh, without hooks.
inline std::unique_ptr<SessionStore> storeStartingProbedTools(ProbedTools& tools)
{
    TerminalSessionServices services = TerminalSessionServices::standard();
    services.loginShell = [] { return QStringLiteral("/bin/sh"); };
    services.launchCache = &tools.cache;
    services.hooks = nullptr;
    SessionStoreServices storeServices;
    storeServices.terminals = std::make_shared<TerminalSessionFactory>(services);
    return std::make_unique<SessionStore>(std::nullopt, std::move(storeServices));
}

} // namespace qv::test
