// An agent's Blender code end to end: a stand-in agent speaks MCP over HTTP to the real
// gateway on its own thread, whose upstream factory builds the real Blender provider and
// transport against a stand-in add-on on a loopback port. The call waits for approval, the
// card carries the whole script, and only "Allow once" lets it reach the add-on, once.
#include "FakeBlenderAddOn.h"
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/gateway/PluginGateway.h"

#include "net/LoopbackTestSupport.h"
#include "support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The id can stay 1 because each client in this test sends a single request on its own connection.
QByteArray rpc(const QString& method, const QJsonObject& params)
{
    return QJsonDocument(QJsonObject{{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, 1}, {u"method"_s, method}, {u"params"_s, params}})
        .toJson(QJsonDocument::Compact);
}

// Builds the request by hand. The length is that of the encoded bytes, not of the characters, and
// the blank line after it ends the headers; with either one wrong the server would wait for more
// or cut the body short.
QByteArray post(quint16 port, const QString& token, const QByteArray& body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
         + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nAuthorization: Bearer "
         + token.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A missing body, broken JSON or a JSON-RPC error all come out as an empty object. An absent
// isError then reads as false, so a test for success has to look at the content too.
QJsonObject resultOf(const QByteArray& response)
{
    return QJsonDocument::fromJson(bodyOf(response)).object().value(u"result"_s).toObject();
}

// About 10 KB of Python, with blank lines around it that the provider trims.
QString tenKilobyteScript()
{
    QString script = u"\n\nimport bpy\n"_s;
    // The size is measured in UTF-8 bytes and checked before each line, so the loop stops with the
    // first line that reaches 10,000. The closing lines come on top.
    for (int i = 0; script.toUtf8().size() < 10'000; ++i)
        script += u"bpy.ops.mesh.primitive_cube_add(location=(%1, 0, 0))  # cube %1\n"_s.arg(i);
    return script + u"result = {\"made\": len(bpy.data.objects)}\n\n"_s;
}

// Follows one call from the agent to the approval card, to the add-on and back, then sends the
// same bytes again to be denied.
TEST(BlenderGateway, AgentCodeWaitsForApprovalShowsWholeAndRunsOnceAllowed)
{
    // Turns off the audit log category so that its lines do not fill the test output.
    QLoggingCategory::setFilterRules(u"ai.quorvantel.one.plugin-audit=false"_s);
    // Guards both commands and approvals: the add-on's handler and the gateway's approval callback
    // fill them while this thread reads them.
    std::mutex lock;
    QList<QJsonObject> commands;
    FakeAddOn addOn(
        [&](int fd) {
            const QJsonObject command = QJsonDocument::fromJson(readCommand(fd)).object();
            {
                std::lock_guard guard(lock);
                commands.append(command);
            }
            // The zero byte ends the reply frame. It is added by hand because a byte array made
            // from a literal stops before the literal's own terminator.
            sendAll(fd, QByteArray(R"({"status":"ok","result":{"made":3}})") + '\0');
        },
        2);

    auto factory = std::make_shared<DefaultPluginUpstreamFactory>();
    factory->blenderTransport = std::make_shared<BlenderTCPTransport>(u"127.0.0.1"_s, quint16(addOn.port()), 5);
    QThread thread;
    // Made without a parent, since Qt does not move an object that has one to another thread.
    auto* gateway = new PluginGateway(PluginGateway::Options{PluginGatewayTime::live(), factory});
    gateway->moveToThread(&thread);
    thread.start();
    // Runs on every way out, also when a failed ASSERT returns early. Destroying a QThread that is
    // still running would abort the process.
    const auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(gateway, &QObject::deleteLater);
        thread.quit();
        thread.wait(5000);
    });

    // Keeps each card with the function that decides it, so the test chooses the moment of the
    // answer.
    std::list<std::pair<PendingToolApproval, std::function<void(ToolApprovalDecision)>>> approvals;
    PluginGatewayLeaseRequest request;
    request.profileID = QUuid::createUuid();
    request.threadID = QUuid::createUuid();
    request.workspacePath = u"/work/space"_s;
    request.enabledPluginIDs = {u"blender"_s};
    request.credentials = {{u"blender"_s, PluginGatewayCredential::loopback()}};
    // Only stores the request and returns; the call stays open until the stored function is used.
    request.approval = [&](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
        std::lock_guard guard(lock);
        approvals.emplace_back(std::move(approval), std::move(decide));
    };
    std::promise<Expected<PluginGatewayLaunch, PluginGatewayError>> leased;
    gateway->lease(request, [&](auto result) { leased.set_value(std::move(result)); });
    auto leaseFuture = leased.get_future();
    // Blocking this thread is fine because the gateway answers from its own. The check also keeps
    // the get() below from waiting forever when no lease comes.
    ASSERT_EQ(leaseFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto launch = leaseFuture.get();
    ASSERT_TRUE(launch) << launch.error().description().toStdString();
    const quint16 port = launch->endpoint.port();

    const QString script = tenKilobyteScript();
    // The finished bytes are kept because the denied round sends exactly the same request.
    const QByteArray call = post(port, launch->bearerToken,
                                 rpc(u"tools/call"_s, {{u"name"_s, PluginGatewayDescriptor::safeToolName(PluginID::blender, u"execute_blender_code"_s)},
                                                       {u"arguments"_s, QJsonObject{{u"code"_s, script}}}}));
    RawClient agent(port);
    ASSERT_TRUE(agent.connected());
    agent.send(call);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return !approvals.empty();
    }));
    // Held: no answer to the agent and nothing at the add-on while the card is open.
    EXPECT_TRUE(agent.receiveFor(std::chrono::milliseconds(150)).isEmpty());
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(commands.isEmpty());
        const PendingToolApproval& card = approvals.front().first;
        EXPECT_EQ(card.risk, ToolApprovalRisk::externalWrite);
        EXPECT_EQ(card.impact, u"Runs Python in the live Blender session. Confirm the code before it executes."_s);
        // The line shows the code's first 160 characters; the card opens to every one of them.
        ASSERT_TRUE(card.detail);
        // The line begins with the first import although the script starts with two blank lines,
        // so the summary works on trimmed code.
        EXPECT_TRUE(card.detail->contains(u"code: import bpy\n"_s)) << card.detail->toStdString();
        EXPECT_LT(card.detail->size(), 400);
        ASSERT_TRUE(card.arguments);
        // The card's arguments hold the script as the agent sent it, blank lines included, while
        // the add-on later receives it trimmed.
        EXPECT_EQ(QJsonDocument::fromJson(card.arguments->toUtf8()).object().value(u"code"_s).toString(), script);
        approvals.front().second(ToolApprovalDecision::allowOnce);
    }
    const QByteArray answer = agent.receive(std::chrono::seconds(10)).bytes;
    const QJsonObject result = resultOf(answer);
    EXPECT_FALSE(result.value(u"isError"_s).toBool()) << answer.toStdString();
    // The add-on sent status first. The text lists result first because a QJsonObject keeps its
    // keys sorted.
    EXPECT_EQ(result.value(u"content"_s).toArray().at(0).toObject().value(u"text"_s).toString(),
              u"{\"result\":{\"made\":3},\"status\":\"ok\"}"_s);
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(commands.size(), 1) << "the allowed call reached the add-on once";
        EXPECT_EQ(commands.first(),
                  (QJsonObject{{u"type"_s, u"execute"_s}, {u"code"_s, script.trimmed()}, {u"strict_json"_s, false}}));
    }

    // The same call denied never reaches the add-on.
    RawClient again(port);
    ASSERT_TRUE(again.connected());
    again.send(call);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        // A second card has to appear for the same call: the earlier decision covered one run and
        // is not remembered.
        return approvals.size() == 2;
    }));
    {
        std::lock_guard guard(lock);
        approvals.back().second(ToolApprovalDecision::deny);
    }
    const QJsonObject denied = resultOf(again.receive(std::chrono::seconds(10)).bytes);
    // The denial arrives as a tool result marked as an error. A JSON-RPC error would leave this
    // object empty and the flag false.
    EXPECT_TRUE(denied.value(u"isError"_s).toBool());
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(commands.size(), 1);
    }
    gateway->release(launch->sessionID);
}

} // namespace
