/*
 * Runs a Node process as an HTTPS server and hands out key-check clients that can reach it.
 * Construction writes the certificate and key to a temporary folder, starts the process and learns
 * its port, which the clients' address and policy are then built from. The process reports
 * requests as lines on its standard output, and these collect in one buffer until a test drains
 * them.
 */
#pragma once

// The official TypeScript MCP server (tests/plugins/key-check-sdk-server.cjs) over HTTPS on
// 127.0.0.1 with the test CA's certificate, standing in for a vendor's hosted server. It
// reports each request it receives.

#include "mcp/MCPNodeTools.h"
#include "plugins/MCPStreamableHTTPClient.h"
#include "plugins/PinnedHttpClient.h"
#include "plugins/vendors/HostedKeyChecks.h"
#include "support/EventLoopWait.h"
#include "support/TestTLS.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class SDKVendorServer {
public:
    SDKVendorServer()
    {
        const TestTLS& tls = TestTLS::shared();
        writeFile(QStringLiteral("cert.pem"), tls.server.toPem());
        writeFile(QStringLiteral("key.pem"), tls.serverKey.toPem());
        m_port = startNodeServer(m_process,
                                 {sourceDir() + QStringLiteral("/tests/plugins/key-check-sdk-server.cjs"), nodeModulesHome(),
                                  m_folder.filePath(QStringLiteral("cert.pem")), m_folder.filePath(QStringLiteral("key.pem"))},
                                 m_out);
        EXPECT_NE(m_port, 0) << m_process.readAllStandardError().toStdString();
    }
    ~SDKVendorServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    quint16 port() const { return m_port; }
    // The pinned client that trusts the test CA.
    const std::shared_ptr<PinnedHttpClient>& pinned() const { return m_pinned; }

    HostedKeyCheckClient client(const QString& route)
    {
        PluginPinnedHTTP::Policy policy;
        policy.allowedHosts = {QStringLiteral("127.0.0.1")};
        policy.loopbackPort = m_port;
        return {QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(route)), pinnedKeyCheckTransport(m_pinned, policy, &m_context)};
    }

    // What the server saw since the last call, waiting for at least `count` requests.
    QList<QJsonObject> seen(qsizetype count)
    {
        // If the 5 seconds run out, the list may hold fewer than `count` requests, so callers
        // should check its size.
        QList<QJsonObject> requests;
        waitFor([&] {
            m_out += m_process.readAllStandardOutput();
            return m_out.count("SEEN ") >= count;
        }, 5'000);
        for (const QByteArray& line : m_out.split('\n')) {
            if (line.startsWith("SEEN "))
                requests.append(QJsonDocument::fromJson(line.mid(5)).object());
        }
        // Emptying the buffer keeps these requests out of the next call's answer.
        m_out.clear();
        return requests;
    }

private:
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_folder.filePath(name));
        // ASSERT_TRUE returns from this method only, so the constructor carries on after a
        // failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Declared before the process, so the folder is removed after the process object is gone.
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_out;
    quint16 m_port = 0;
    QObject m_context;
    std::shared_ptr<PinnedHttpClient> m_pinned = [] {
        PinnedHttpConfiguration configuration;
        configuration.extraCACertificates = {TestTLS::shared().ca};
        return std::make_shared<PinnedHttpClient>(configuration);
    }();
};

} // namespace qv::test
