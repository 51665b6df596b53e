#pragma once

#include "MCPClientTransport.h"
#include "base/Expected.h"
#include "terminal/agents/ProtocolLineFramer.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace qv {

class ChildProcessHandle;

// The client side of MCP over standard input and output: one JSON-RPC message per line,
// UTF-8, on two close-on-exec descriptors. A line longer than 4 MiB drops the connection;
// end of file or a broken pipe fails every request still waiting, with a clear error.
class MCPStdioTransport : public MCPClientTransport {
    Q_OBJECT
public:
    // Adopts the descriptors: the server's output is read from `readDescriptor`, our
    // messages are written to `writeDescriptor`.
    MCPStdioTransport(int readDescriptor, int writeDescriptor, QObject* parent = nullptr);
    ~MCPStdioTransport() override;

    // Starts `executable` in a process group of its own with exactly `environment`, its
    // standard input and output on pipes to the transport and its standard error on the null
    // device. The error names what failed.
    static Expected<std::unique_ptr<MCPStdioTransport>, QString> launch(const QString& executable,
                                                                        const QStringList& arguments,
                                                                        const QStringList& environment,
                                                                        const QString& workingDirectory = {});

    void open(Events events) override;
    void send(const QJsonObject& message) override;
    // Closes both descriptors (the server reads end of file); a launched child that has not
    // left within two seconds gets SIGTERM, two seconds later SIGKILL, and is reaped.
    void close(std::function<void()> done) override;

    const std::shared_ptr<ChildProcessHandle>& child() const { return m_child; }

private:
    void readAvailable();
    void writePending();
    void fail(const MCPClientError& error);
    void closeDescriptors();
    void shutDown();

    int m_read = -1;
    int m_write = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    ProtocolLineFramer m_framer{kMCPMaxMessageBytes};
    QByteArray m_outgoing;
    Events m_events;
    bool m_opened = false;
    bool m_closed = false;
    bool m_silenced = false; // closed by the client: nothing is reported any more
    bool m_reaperStarted = false;
    std::shared_ptr<ChildProcessHandle> m_child;
};

} // namespace qv
