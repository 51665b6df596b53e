/*
 * Pages a connected MCP client's tool catalogue, relays single tool calls and holds callers back
 * until an upstream's one start has ended. A listing keeps its state in a shared object that
 * travels from one tools/list callback to the next, and each page is checked before its tools join
 * the list. The start gate queues callers while a start runs and answers them together; a
 * generation number lets it tell a current result from one that comes too late.
 */
#include "plugins/upstreams/MCPUpstreamSupport.h"

#include "base/GraphemeText.h"
#include "plugins/PluginGatewayDescriptor.h"

#include <QCoreApplication>

#include <memory>

namespace qv {

namespace {

struct CataloguePaging {
    QList<QJsonObject> tools;
    PluginCatalogueBytes bytes;
    int pages = 0;
    std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done;
};

void pageOn(MCPClient& client, std::shared_ptr<CataloguePaging> paging, std::optional<QString> cursor)
{
    client.listTools(std::move(cursor), [&client, paging](Expected<MCPToolsPage, MCPClientError> page) {
        const auto refuse = [&paging](const QString& text) { paging->done(unexpected(PluginGatewayError::unavailable(text))); };
        if (!page)
            return paging->done(unexpected(pluginUpstreamFailure(page.error())));
        const bool more = page->nextCursor.has_value();
        const qsizetype count = paging->tools.size() + page->tools.size();
        // With 240 tools held, 10 more make 250: accepted if this page is the last, refused at
        // once if it names another. 251 is refused either way.
        if (count > kPluginToolLimit || (count >= kPluginToolLimit && more))
            return refuse(kTooManyPluginToolsText);
        for (const QJsonObject& tool : std::as_const(page->tools)) {
            if (!paging->bytes.add(tool))
                return refuse(kPluginDataInvalidText);
        }
        // Checked after each page, so a catalogue that has grown too large is refused before
        // another request goes out.
        if (auto refused = encodePluginPayload(paging->bytes, kPluginCatalogueTooLargeText))
            return paging->done(unexpected(*refused));
        paging->tools.append(std::move(page->tools));
        if (!more)
            return paging->done(std::move(paging->tools));
        // Counted only when another page follows: a 25th page without a cursor has already been
        // handed over above, while one with a cursor ends here.
        if (++paging->pages >= kPluginCataloguePageLimit)
            return refuse(kPluginCatalogueUnfinishedText);
        pageOn(client, paging, std::move(page->nextCursor));
    });
}

QString identityPart(const QString& text)
{
    // The cut comes last, so characters that were removed do not use up the 120.
    return GraphemeText::prefix(stripControlCharacters(GraphemeText::wellFormed(text)).remove(u'\n'), 120);
}

} // namespace

MCPClient::Identity pluginUpstreamIdentity()
{
    const QString version = QCoreApplication::applicationVersion();
    return {QStringLiteral("Quorvantel One"), version.isEmpty() ? QStringLiteral("0.1.0") : version};
}

PluginGatewayError pluginUpstreamFailure(const MCPClientError& error)
{
    return PluginGatewayError::unavailable(error.message);
}

void listPluginCatalogue(MCPClient& client, std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    auto paging = std::make_shared<CataloguePaging>();
    paging->done = std::move(done);
    pageOn(client, std::move(paging), std::nullopt);
}

void callPluginTool(MCPClient& client, const QString& name, const std::optional<QJsonObject>& arguments,
                    std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    client.callTool(name, arguments, [done = std::move(done)](Expected<MCPCallToolResult, MCPClientError> result) {
        if (!result)
            return done(unexpected(PluginCallFailure(PluginUpstreamError{result.error().message})));
        result->structuredContent.reset();
        done(std::move(*result));
    });
}

QString pluginServerIdentity(const MCPServerInfo& server)
{
    const QString name = identityPart(server.name);
    const QString version = identityPart(server.version);
    return version.isEmpty() ? name : name + u' ' + version;
}

QString pluginServerIdentityChangedText(const QString& pluginName, const QString& now, const QString& before)
{
    return pluginName + QStringLiteral(" now answers as ") + now + QStringLiteral(", not ") + before
           + QStringLiteral(" as when it was connected. Reconnect it if you expect this.");
}

void PluginUpstreamStartGate::run(const Start& start, std::function<void(Outcome)> then)
{
    switch (m_state) {
    case State::ready:
        return then(std::nullopt);
    case State::failed:
        return then(m_failure);
    case State::starting:
        m_waiting.push_back(std::move(then));
        return;
    case State::idle:
        break;
    }
    // State and waiter are set before `start` runs, because it may finish inside this very call;
    // finish() must then find the caller in the queue.
    m_state = State::starting;
    m_waiting.push_back(std::move(then));
    const quint64 generation = ++m_generation;
    start([this, generation](Outcome outcome) {
        // A start that ends after the gate was closed changes nothing.
        if (generation == m_generation && m_state == State::starting)
            finish(std::move(outcome));
    });
}

void PluginUpstreamStartGate::close(const PluginGatewayError& reason)
{
    // A start begun as generation 1 finds 2 afterwards, and its late result is dropped. An idle
    // gate can be closed too: it goes straight to failed, so no start can follow.
    ++m_generation;
    finish(reason);
}

void PluginUpstreamStartGate::finish(Outcome outcome)
{
    // State and failure are stored and the queue is emptied before any waiter runs, so one that
    // calls run() again is answered at once and cannot alter the list being walked.
    m_state = outcome ? State::failed : State::ready;
    m_failure = outcome;
    for (auto& waiter : std::exchange(m_waiting, {}))
        waiter(outcome);
}

} // namespace qv
