#pragma once

#include "plugins/PluginConnectionStore.h"
#include "plugins/screen/PluginsPageModel.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

namespace qv::test {

// One store call the Plugins page made.
struct RecordedPluginCall {
    QString op; // "connect", "connectOAuth", "disconnect" or "dismissFailure"
    QString id;
    QString secret;
    friend bool operator==(const RecordedPluginCall&, const RecordedPluginCall&) = default;
};

// Card actions that only record what the page asked of the store.
inline PluginsPageModel::Actions recordingPluginActions(QList<RecordedPluginCall>& calls)
{
    return {
        [&calls](const Plugin& p, const QString& s) { calls.append({QStringLiteral("connect"), p.id, s}); },
        [&calls](const Plugin& p) { calls.append({QStringLiteral("connectOAuth"), p.id, {}}); },
        [&calls](const Plugin& p) { calls.append({QStringLiteral("disconnect"), p.id, {}}); },
        [&calls](const Plugin& p) { calls.append({QStringLiteral("dismissFailure"), p.id, {}}); },
    };
}

// A key check the page must never run itself: it only hands keys to the store.
class NeverCalledConnector : public PluginConnector {
public:
    void check(const QString&, PluginConnectReply) override { ADD_FAILURE() << "the page verified a key itself"; }
};

} // namespace qv::test
