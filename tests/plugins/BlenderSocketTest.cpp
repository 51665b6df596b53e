// Blender's socket exchange, probe and tools against a fake add-on on 127.0.0.1: whole and split replies,
// refusals before any I/O, silence, a peer that closes first, 10 MiB without a frame end,
// and no descriptor left behind or handed to a child.
#include "plugins/vendors/BlenderPlugin.h"
#include "plugins/vendors/BlenderSocket.h"
#include "plugins/vendors/BlenderToolPolicy.h"

#include "FakeBlenderAddOn.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::FakeAddOn;
using test::readCommand;
using test::sendAll;

// The same three fields the execute tool sends; the tests below reuse it where the content of the
// command does not matter.
const QJsonObject kCommand{{u"type"_s, u"execute"_s}, {u"code"_s, u"print(1)"_s}, {u"strict_json"_s, false}};

TEST(BlenderSocket, SendsOneFrameAndReadsTheReplyUpToItsEnd)
{
    // Filled by the handler before it replies, so it is complete once the exchange has returned
    // with that reply.
    QByteArray seen;
    FakeAddOn addOn([&](int fd) {
        seen = readCommand(fd);
        // In pieces, with bytes after the frame's end that must be ignored.
        sendAll(fd, R"({"status":"ok",)");
        ::usleep(20000);
        // The pause before this lets the first piece arrive by itself, so the reader has to join
        // the two. The frame ends at the zero byte; were the last four bytes kept, the JSON would
        // not parse.
        sendAll(fd, QByteArray(R"("result":{"n":1}})") + '\0' + "junk");
    });
    const auto reply = blenderExchange(u"127.0.0.1"_s, addOn.port(), 2, kCommand);
    ASSERT_TRUE(reply) << reply.error().description().toStdString();
    EXPECT_EQ(reply.value().value(u"result"_s).toObject().value(u"n"_s).toInt(), 1);
    // Compared as parsed objects, so the order of the keys on the wire does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(seen).object(), kCommand);
}

TEST(BlenderSocket, RefusalsBeforeAnyConnection)
{
    const struct {
        QString host;
        // Wider than a port number so that 70000 arrives unchanged. In 16 bits it would wrap to
        // 4464 and look like an ordinary port.
        int64_t port;
        PluginConnectionError::Kind kind;
        QString text;
    } cases[] = {
        {u"10.0.0.1"_s, 9876, PluginConnectionError::Kind::rejected, u"Blender only accepts a loopback add-on on this computer."_s},
        {u"127.0.0.1"_s, 80, PluginConnectionError::Kind::rejected, u"Blender only accepts a loopback add-on on this computer."_s},
        {u"127.0.0.1"_s, 70000, PluginConnectionError::Kind::rejected, u"Blender only accepts a loopback add-on on this computer."_s},
        {u"LOCALHOST"_s, 9876, PluginConnectionError::Kind::rejected, u"Blender only accepts 127.0.0.1."_s},
        {u"::1"_s, 9876, PluginConnectionError::Kind::rejected, u"Blender only accepts 127.0.0.1."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const auto reply = blenderExchange(c.host, c.port, 1, kCommand);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), c.kind);
        EXPECT_EQ(reply.error().description(), c.text);
    }
}

TEST(BlenderSocket, AnAbsentAddOnIsUnreachableWithTheInstallHint)
{
    int port = 0;
    {
        // Opening an add-on and closing it at once yields a port number that nobody listens on any
        // more.
        FakeAddOn gone([](int) {}, 0);
        port = gone.port();
    }
    const auto reply = blenderExchange(u"127.0.0.1"_s, port, 1, kCommand);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), PluginConnectionError::Kind::unreachable);
    // Only the start of the text is fixed, together with the port that was tried; the rest of the
    // hint may change.
    EXPECT_TRUE(reply.error().description().startsWith(u"Blender's MCP add-on isn't reachable on 127.0.0.1:%1. Install"_s.arg(port)));
}

TEST(BlenderSocket, SilenceClosingAndEndlessRepliesHaveNoFrame)
{
    // Shared by the silent and the endless peer: in both cases the connection worked and only the
    // end of the frame is missing.
    const QString noFrame = u"Blender answered without a complete JSON frame."_s;
    {
        // Silence: the one-second receive time-out ends the wait.
        FakeAddOn silent([](int fd) {
            readCommand(fd);
            ::usleep(1500000);
        });
        QElapsedTimer timer;
        timer.start();
        const auto reply = blenderExchange(u"127.0.0.1"_s, silent.port(), 1, kCommand);
        // The peer stays silent for 1500 ms before it closes. Returning within 1400 shows that the
        // exchange's own time limit ended the wait, not the close.
        EXPECT_LT(timer.elapsed(), 1400);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().description(), noFrame);
    }
    {
        // The peer closes before reading: the process gets no SIGPIPE, only a failure.
        const auto before = std::signal(SIGPIPE, SIG_DFL);
        FakeAddOn closing([](int) {});
        // The command carries 1 MiB of text, so that sending is likely to be still under way when
        // the peer closes. With the signal at its default action, an unguarded write would end the
        // whole test process.
        const auto reply = blenderExchange(u"127.0.0.1"_s, closing.port(), 1,
                                           QJsonObject{{u"code"_s, QString(1 << 20, u'x')}});
        // Put back before the checks, because a failed ASSERT returns at once and would leave the
        // default action in place for later tests.
        std::signal(SIGPIPE, before);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), PluginConnectionError::Kind::unreachable);
    }
    {
        // 10 MiB without a zero byte stops the reading.
        FakeAddOn endless([](int fd) {
            readCommand(fd);
            // One MiB more than the limit, so the reader passes the limit while data is still
            // coming and cannot mistake the peer's close for the reason to stop.
            sendAll(fd, QByteArray(kBlenderReplyByteLimit + (1 << 20), 'a'));
        });
        const auto reply = blenderExchange(u"127.0.0.1"_s, endless.port(), 2, kCommand);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().description(), noFrame);
    }
}

// Counts the entries Linux lists for this process. Sockets appear there as links without a real
// target, which Qt only lists with the System flag. The listing opens a descriptor of its own, but
// does so in both counts.
int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

TEST(BlenderSocket, NoDescriptorOutlivesAnExchangeOrReachesAChild)
{
    // With this many rounds even a leak of one descriptor each cannot hide among others that come
    // and go.
    const int exchanges = 1000;
    // Taken before the add-on exists and compared after its block has closed it, so its own
    // sockets do not count.
    const int before = openDescriptors();
    QByteArray childSockets;
    {
        // The counter lives in the handler itself, which is why the lambda is mutable; it limits
        // the child process to the first exchange.
        FakeAddOn addOn(
            [&, served = 0](int fd) mutable {
                readCommand(fd);
                // While the exchange waits for its reply, a child started now must not hold it.
                if (served++ == 0) {
                    // The child lists its own descriptors. A socket of this process that is not
                    // closed on exec would be inherited and show up as a line with "socket:".
                    if (FILE* child = ::popen("ls -l /proc/self/fd", "r")) {
                        char line[512];
                        while (std::fgets(line, sizeof line, child))
                            if (std::strstr(line, "socket:"))
                                childSockets.append(line);
                        ::pclose(child);
                    }
                }
                sendAll(fd, QByteArray("{}") + '\0');
            },
            exchanges);
        for (int i = 0; i < exchanges; ++i)
            ASSERT_TRUE(blenderExchange(u"127.0.0.1"_s, addOn.port(), 2, kCommand)) << i;
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(childSockets.isEmpty()) << childSockets.toStdString();
}

// The tools and the probe through the real transport, replies coming back on this thread.
class BlenderProviderTest : public ::testing::Test {
protected:
    // Moves the answer out of the slot, so a caller must use the returned value and not the slot
    // again.
    template <class T>
    static T await(std::optional<T>& slot)
    {
        EXPECT_TRUE(test::waitFor([&] { return slot.has_value(); }, 5000));
        return std::move(*slot);
    }
    // Works whether the provider answers at once, as it may for a refusal, or later from the event
    // loop.
    Expected<MCPCallToolResult, PluginCallFailure> call(BlenderRESTPlugin& plugin, const QString& name,
                                                        std::optional<QJsonObject> arguments)
    {
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> slot;
        plugin.callTool(name, arguments, [&](Expected<MCPCallToolResult, PluginCallFailure> r) { slot = std::move(r); });
        return await(slot);
    }
    // Turns every outcome into text, so a comparison that fails prints what came in place of the
    // expected refusal.
    static QString denial(const Expected<MCPCallToolResult, PluginCallFailure>& result)
    {
        if (result)
            return u"(a result)"_s;
        const auto* error = std::get_if<PluginGatewayError>(&result.error());
        return error ? error->description() : u"(another failure)"_s;
    }
    static std::shared_ptr<BlenderTCPTransport> to(int port)
    {
        return std::make_shared<BlenderTCPTransport>(u"127.0.0.1"_s, quint16(port), 2);
    }
};

// First three calls that reach the add-on, then a row of refusals. The count of commands is 3
// before and after the refusals, which shows that none of them was sent on.
TEST_F(BlenderProviderTest, ToolsRunTheirCommandsAndRefuseTheRest)
{
    QList<QJsonObject> commands;
    FakeAddOn addOn(
        [&](int fd) {
            const QJsonObject command = QJsonDocument::fromJson(readCommand(fd)).object();
            commands.append(command);
            // Only code that contains "boom" gets the error reply. Its status is written with a
            // capital E, so the provider has to recognise that spelling as well.
            const bool refuse = command.value(u"code"_s).toString().contains(u"boom"_s);
            sendAll(fd, (refuse ? QByteArray(R"({"status":"Error","message":"NameError: boom"})")
                                : QByteArray(R"({"status":"ok","result":{"n":1}})"))
                            + '\0');
        },
        3);
    BlenderRESTPlugin plugin(to(addOn.port()));

    std::optional<Expected<QList<QJsonObject>, PluginGatewayError>> tools;
    plugin.listTools([&](auto r) { tools = std::move(r); });
    // Checked without waiting: the tool list is answered inside the call and needs no reply from
    // Blender.
    ASSERT_TRUE(tools && *tools);
    ASSERT_EQ(tools->value().size(), 2);
    EXPECT_EQ(tools->value().at(1).value(u"annotations"_s).toObject().value(u"destructiveHint"_s), true);

    // The gateway prefix is dropped, the capitals are lowered and the hyphens count as
    // underscores, so this reaches get_scene_info.
    const auto scene = call(plugin, u"mcp__quorvantel_plugins__blender__Get-Scene-Info"_s, std::nullopt);
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene.value().isError.value_or(false));
    EXPECT_EQ(scene.value().content.at(0).toObject().value(u"text"_s).toString(),
              u"{\"result\":{\"n\":1},\"status\":\"ok\"}"_s);
    const auto ran = call(plugin, u"execute_blender_code"_s, QJsonObject{{u"code"_s, u"  x = 1  "_s}});
    ASSERT_TRUE(ran);
    const auto refused = call(plugin, u"execute_blender_code"_s, QJsonObject{{u"code"_s, u"boom()"_s}});
    ASSERT_TRUE(refused);
    // An error inside Blender is still a result, marked as an error and carrying Blender's
    // message. The failure side is kept for calls that were refused or never got through.
    EXPECT_TRUE(refused.value().isError.value_or(false));
    EXPECT_EQ(refused.value().content.at(0).toObject().value(u"text"_s).toString(), u"NameError: boom"_s);
    ASSERT_EQ(commands.size(), 3);
    // The scene tool sends the built-in script and asks for strict JSON; the agent's own code, in
    // the next command, goes with the flag off and its outer spaces removed.
    EXPECT_EQ(commands.at(0).value(u"strict_json"_s), true);
    EXPECT_EQ(commands.at(0).value(u"code"_s).toString(), QString::fromUtf8(kBlenderSceneScript));
    EXPECT_EQ(commands.at(1), (QJsonObject{{u"type"_s, u"execute"_s}, {u"code"_s, u"x = 1"_s}, {u"strict_json"_s, false}}));

    // Refused before anything reaches Blender.
    EXPECT_EQ(denial(call(plugin, u"quit"_s, std::nullopt)), u"Deleting the scene or quitting Blender is blocked in this plugin."_s);
    // A known but ungranted name and an invented one get the same answer. Only calls such as quit
    // get the text about blocked actions.
    EXPECT_EQ(denial(call(plugin, u"render_image"_s, std::nullopt)), u"That tool is not granted to this agent session."_s);
    EXPECT_EQ(denial(call(plugin, u"do_magic"_s, std::nullopt)), u"That tool is not granted to this agent session."_s);
    // A number is not converted to text. It is refused with the same words as a call that has no
    // arguments at all.
    EXPECT_EQ(denial(call(plugin, u"execute_blender_code"_s, QJsonObject{{u"code"_s, 5}})),
              u"execute_blender_code needs a `code` string."_s);
    // 64 KiB is 65,536 bytes, so 65,537 is the first length over the cap.
    EXPECT_EQ(denial(call(plugin, u"execute_blender_code"_s, QJsonObject{{u"code"_s, QString(65537, u'x')}})),
              u"Blender code is capped at 64 KiB."_s);
    EXPECT_EQ(denial(call(plugin, u"execute_blender_code"_s, std::nullopt)), u"execute_blender_code needs a `code` string."_s);
    EXPECT_EQ(commands.size(), 3);
}

TEST_F(BlenderProviderTest, CodeOfExactly64KiBIsSentAndAGoneAddOnIsUnavailable)
{
    FakeAddOn addOn([](int fd) {
        readCommand(fd);
        sendAll(fd, QByteArray("{}") + '\0');
    });
    BlenderRESTPlugin plugin(to(addOn.port()));
    // The cap itself is still allowed. The bare {} in reply has no status and must count as a
    // success, not as an error.
    EXPECT_TRUE(call(plugin, u"execute_blender_code"_s, QJsonObject{{u"code"_s, QString(65536, u'x')}}));

    int port = 0;
    {
        FakeAddOn gone([](int) {}, 0);
        port = gone.port();
    }
    BlenderRESTPlugin absent(to(port));
    const auto result = call(absent, u"get_scene_info"_s, std::nullopt);
    ASSERT_FALSE(result);
    const auto* error = std::get_if<PluginGatewayError>(&result.error());
    ASSERT_TRUE(error);
    // The socket's "unreachable" becomes the gateway's "unavailable" on the way up, while the text
    // with the install hint is passed on.
    EXPECT_EQ(error->kind(), PluginGatewayError::Kind::unavailable);
    EXPECT_TRUE(error->description().startsWith(u"Blender's MCP add-on isn't reachable"_s));
}

// The version becomes part of the label. The detail keeps only the last part of the path, so
// /home/me/tree.blend shows as tree.blend and the user's folders stay out of it.
TEST_F(BlenderProviderTest, TheProbeNamesVersionAndFile)
{
    FakeAddOn addOn([](int fd) {
        readCommand(fd);
        sendAll(fd, QByteArray(R"({"status":"ok","result":{"version":"5.1.0","file":"/home/me/tree.blend"}})") + '\0');
    });
    BlenderConnector connector(to(addOn.port()));
    std::optional<Expected<PluginAccount, PluginConnectionError>> account;
    connector.probe([&](Expected<PluginAccount, PluginConnectionError> r) { account = std::move(r); });
    // The probe's answer comes back through the event loop, so it has to be awaited before it can
    // be read.
    const auto answer = await(account);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value().label, u"Blender 5.1.0"_s);
    EXPECT_EQ(answer.value().detail, u"tree.blend"_s);
}

} // namespace
} // namespace qv
