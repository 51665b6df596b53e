#pragma once

// Where the test-only npm packages live (installed by scripts/setup.sh), and why they
// cannot run here when they cannot.

#include "support/EventLoopWait.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <tuple>

namespace qv::test {

inline QString sourceDir() { return qEnvironmentVariable("QV_SOURCE_DIR"); }
inline QString nodeModulesHome() { return sourceDir() + QStringLiteral("/third_party/mcp-node"); }

// Why the packages cannot run here, or nothing when they can. Where the run says they must
// be there (QV_REQUIRE_NODE_PACKAGES=1, which the full suite sets after its setup step), a
// missing package fails the calling test instead of letting it skip; elsewhere the first
// miss of the process says so once on standard error.
inline std::optional<QString> nodePackagesMissing(std::initializer_list<const char*> packages)
{
    std::optional<QString> missing;
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        missing = QStringLiteral("node is not installed; run scripts/setup.sh");
    for (const char* package : packages) {
        const QString manifest = nodeModulesHome() + QStringLiteral("/node_modules/@modelcontextprotocol/%1/package.json").arg(QLatin1String(package));
        if (!missing && !QFileInfo::exists(manifest))
            missing = QStringLiteral("%1 is missing; run scripts/setup.sh to install the MCP test clients").arg(manifest);
    }
    if (!missing)
        return std::nullopt;
    if (qEnvironmentVariableIntValue("QV_REQUIRE_NODE_PACKAGES") == 1) {
        ADD_FAILURE() << "the pinned Node packages are required in this run: " << missing->toStdString();
    } else {
        static std::once_flag once;
        std::call_once(once, [&] {
            std::fprintf(stderr, "Tests that need the pinned Node packages are skipped: %s\n", qPrintable(*missing));
        });
    }
    return missing;
}

// Why the standard clients cannot run here, or nothing when they can.
inline std::optional<QString> clientsMissing() { return nodePackagesMissing({"sdk", "conformance"}); }

struct NodeRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The conformance suite is built for Node 20 and its HTTP client (undici 7) needs 20.18.1.
inline std::optional<QString> nodeTooOldForConformance()
{
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("--version")});
    node.waitForFinished(30'000);
    const QString version = QString::fromLatin1(node.readAllStandardOutput()).trimmed();
    const QList<QStringView> parts = QStringView(version).sliced(version.startsWith(u'v') ? 1 : 0).split(u'.');
    const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    const bool recentEnough = std::tuple(part(0), part(1), part(2)) >= std::tuple(20, 18, 1);
    if (recentEnough)
        return std::nullopt;
    return QStringLiteral("the MCP conformance suite needs Node 20.18.1 or newer; this node is %1").arg(version);
}

inline NodeRun runNode(const QStringList& arguments, const QString& workingDir, int timeoutMs)
{
    QProcess node;
    node.setWorkingDirectory(workingDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    node.setProcessEnvironment(environment);
    node.start(QStringLiteral("node"), arguments);
    if (!node.waitForFinished(timeoutMs)) {
        node.kill();
        node.waitForFinished();
    }
    return {node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1, node.readAllStandardOutput(),
            node.readAllStandardError()};
}

// Starts a Node server script that prints "PORT <n>" once listening and answers the port, or 0
// when it never printed one. Whatever it printed after that line is left in `out`.
inline quint16 startNodeServer(QProcess& process, const QStringList& arguments, QByteArray& out)
{
    process.setProgram(QStringLiteral("node"));
    process.setArguments(arguments);
    process.start();
    waitFor([&] {
        out += process.readAllStandardOutput();
        return out.contains('\n') || process.state() == QProcess::NotRunning;
    }, 20'000);
    if (!out.startsWith("PORT "))
        return 0;
    const qsizetype end = out.indexOf('\n');
    const quint16 port = quint16(out.mid(5, end - 5).trimmed().toUInt());
    out = out.mid(end + 1);
    return port;
}

} // namespace qv::test
