#pragma once

#include "ContentFakes.h"

#include "app/shell/NewItemResponder.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "ui/window/content/ContentView.h"

#include <QString>

namespace qv::test {

// Everything a content view is built on, in one folder: a real preferences file, a real
// workspace store, the in-memory stores and a New-item command of its own.
struct ContentRig {
    explicit ContentRig(const QString& folder)
        : defaults(folder + QStringLiteral("/preferences.json"))
        , workspaces(folder + QStringLiteral("/data"))
        , minds(folder + QStringLiteral("/agents"))
    {
    }

    ContentView::Environment environment()
    {
        ContentView::Environment env;
        env.defaults = &defaults;
        env.workspaces = &workspaces;
        env.panes = &panes;
        env.profiles = &profiles;
        env.chats = &chats;
        env.minds = &minds;
        env.newItem = &commands;
        return env;
    }

    Preferences defaults;
    WorkspaceStore workspaces;
    QStringList journal;
    FakeProfileStore profiles{journal};
    FakeChatStore chats{journal};
    FakeMindStore minds;
    FakePaneStore panes{journal};
    NewItemResponder responder;
    NewItemCommands commands{responder};
};

} // namespace qv::test
