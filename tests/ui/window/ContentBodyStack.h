#pragma once

#include "ui/window/content/ContentView.h"
#include "ui/window/layout/ContentBody.h"
#include "ui/window/layout/ContentViewNavigation.h"

#include <memory>

namespace qv::test {

// The window's state, its navigation and its body over the given stores, wired as the
// signed-in surface wires them: every change of the navigation updates the body.
struct ContentBodyStack {
    struct Stores {
        Preferences* defaults = nullptr;
        WorkspaceStore* workspaces = nullptr; // required
        SessionStore* store = nullptr;
        PaneStoreInterface* panes = nullptr;
        AgentAvailability* availability = nullptr;
    };

    static ContentBodyStack build(const Stores& stores)
    {
        ContentBodyStack stack;
        ContentView::Environment state;
        state.defaults = stores.defaults;
        state.workspaces = stores.workspaces;
        state.panes = stores.panes;
        stack.content = std::make_unique<ContentView>(state);
        stack.nav = std::make_unique<ContentViewNavigation>(*stack.content, *stores.workspaces, stores.store);
        ContentBody::Environment environment;
        environment.navigation = stack.nav.get();
        environment.workspaces = stores.workspaces;
        environment.panes = stores.store;
        environment.availability = stores.availability;
        stack.body = std::make_unique<ContentBody>(environment);
        QObject::connect(stack.nav.get(), &ContentViewNavigation::changed, stack.body.get(), &ContentBody::update);
        return stack;
    }

    std::unique_ptr<ContentView> content;
    std::unique_ptr<ContentViewNavigation> nav;
    std::unique_ptr<ContentBody> body;
};

} // namespace qv::test
