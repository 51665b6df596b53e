#pragma once

// A direct-API transport for tests: records every request that would leave the machine and
// answers at once with what the script gives for it (by default a 200 with `{"ok":true}`
// from the request's own URL).

#include "plugins/PluginHTTPTransport.h"

#include <QList>

#include <functional>

namespace qv::test {

class RecordingHTTPTransport final : public PluginHTTPTransport {
public:
    using Script = std::function<PinnedHttpResult(const PinnedHttpRequest&)>;

    quint64 send(PinnedHttpRequest request, QObject*, PinnedHttpClient::Completion done) override
    {
        sent.append(request);
        done(script ? script(request) : PinnedHttpResult(PinnedHttpResponse{200, {}, R"({"ok":true})", request.url}));
        return quint64(sent.size());
    }

    // Every answer: this status and body, from the request's URL.
    void answer(int status, QByteArray body)
    {
        script = [status, body](const PinnedHttpRequest& request) { return PinnedHttpResult(PinnedHttpResponse{status, {}, body, request.url}); };
    }

    Script script;
    QList<PinnedHttpRequest> sent;
};

} // namespace qv::test
