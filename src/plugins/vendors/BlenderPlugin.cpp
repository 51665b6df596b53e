/*
 * Lists Blender's two tools, runs calls to them, and probes the add-on when a connection is made.
 * A probe and a tool call both build a command object and pass it to a transport; the TCP
 * transport runs the blocking exchange on a pool thread and brings the answer back to the thread
 * that asked. A tool call is classified and its arguments checked before anything is sent, and
 * each refusal goes through the same `done` callback as a result.
 */
#include "plugins/vendors/BlenderPlugin.h"

#include "plugins/PluginRESTFrame.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/BlenderSocket.h"
#include "plugins/vendors/BlenderToolPolicy.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace qv {

using namespace Qt::StringLiterals;

void BlenderTCPTransport::send(QJsonObject command, QObject* context, Reply done)
{
    // The watcher lives on the caller's thread and goes with `context`, so a reply whose
    // asker is gone is dropped rather than delivered.
    auto* watcher = new QFutureWatcher<Expected<QJsonObject, PluginConnectionError>>(context);
    // Connected before setFuture, so an exchange that finishes at once cannot signal before anyone
    // listens. Both this delivery and deleteLater need an event loop on the caller's thread.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    // The fields are copied into the task because it may outlive this transport. Destroying the
    // watcher does not stop the task; it runs to its end and the result is discarded.
    watcher->setFuture(QtConcurrent::run([host = host, port = port, timeout = timeoutSeconds, command = std::move(command)] {
        return blenderExchange(host, port, timeout, command);
    }));
}

BlenderConnector::BlenderConnector(std::shared_ptr<BlenderTransport> transport)
    : m_transport(std::move(transport))
{
}

// The pending reply is tied to m_context, so destroying the connector drops it and `reply` is then
// never called.
void BlenderConnector::probe(PluginConnectReply reply)
{
    m_transport->send(blenderCommand(QString::fromUtf8(kBlenderSceneScript), true), &m_context,
                      [reply = std::move(reply)](Expected<QJsonObject, PluginConnectionError> answer) {
                          if (!answer)
                              return reply(unexpected(answer.error()));
                          reply(blenderProbeAccount(answer.value()));
                      });
}

QList<QJsonObject> blenderToolDescriptors()
{
    // These names must stay equal to the ones callTool compares with, or a listed tool would be
    // refused as not granted.
    return {
        pluginToolDescriptor(u"get_scene_info"_s,
                             u"Read Blender version, the open file, and object names from the running session."_s, {}, {},
                             true),
        // Running code can change anything in the scene, so it is marked destructive.
        pluginToolDescriptor(u"execute_blender_code"_s,
                             u"Run Python in the live Blender session (bpy). Assign a dict to `result` to return data. "
                             "Quorvantel will pause for approval — never auto-run."_s,
                             {{u"code"_s, u"string"_s, u"Python to run in Blender. Assign a dict to `result` to return data."_s}},
                             {u"code"_s}, false, true),
    };
}

void BlenderRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    // The list is built locally, so `done` runs before listTools returns, even when Blender is
    // closed.
    done(blenderToolDescriptors());
}

void BlenderRESTPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                                 std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    using Failure = PluginCallFailure;
    const QString tool = normalizedBlenderToolName(name);
    const PluginToolRisk risk = classifyBlenderTool(tool);
    // Only a blocked verdict stops the call here; an unknown name ends below, unsent.
    if (risk.kind() == PluginToolRisk::Kind::blocked)
        return done(unexpected(Failure(PluginGatewayError::denied(risk.reason()))));

    QJsonObject command;
    if (tool == u"get_scene_info"_s) {
        command = blenderCommand(QString::fromUtf8(kBlenderSceneScript), true);
    } else if (tool == u"execute_blender_code"_s) {
        const std::optional<QString> code = pluginStringArgument(arguments.value_or(QJsonObject()), u"code"_s);
        if (!code)
            return done(unexpected(Failure(PluginGatewayError::denied(u"execute_blender_code needs a `code` string."_s))));
        // Counted in UTF-8 bytes, not characters: 65,536 bytes pass and 65,537 are refused, and an
        // "é" counts as two.
        if (code->toUtf8().size() > 65536)
            return done(unexpected(Failure(PluginGatewayError::denied(u"Blender code is capped at 64 KiB."_s))));
        command = blenderCommand(*code, false);
    } else {
        // A name the classifier rates as a read, such as get_objects_summary, still ends here,
        // because only the two tools above have a command.
        return done(unexpected(Failure(PluginGatewayError::denied(kToolNotGrantedText))));
    }

    // The reply comes back on this thread through a context of its own, which goes with it.
    auto* context = new QObject;
    transport->send(std::move(command), context,
                    [context, done = std::move(done)](Expected<QJsonObject, PluginConnectionError> reply) {
                        // The context is freed only in this callback, so a transport has to answer
                        // on failure too.
                        context->deleteLater();
                        if (!reply)
                            return done(unexpected(Failure(PluginGatewayError::unavailable(reply.error().description()))));
                        const QJsonObject& object = reply.value();
                        // An error from the add-on is returned as a tool result carrying its
                        // message, while a failed exchange above becomes a call failure.
                        if (blenderReplyIsError(object)) {
                            const QJsonValue message = object.value(u"message"_s);
                            return done(MCPCallToolResult::text(
                                message.isString() ? message.toString() : u"Blender refused the code."_s, true));
                        }
                        done(MCPCallToolResult::text(blenderToolResultText(object)));
                    });
}

} // namespace qv
