#pragma once

// Where the test-only npm packages live (installed by scripts/setup.sh), and why they
// cannot run here when they cannot.

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace qv::test {

inline QString sourceDir() { return qEnvironmentVariable("QV_SOURCE_DIR"); }
inline QString nodeModulesHome() { return sourceDir() + QStringLiteral("/third_party/mcp-node"); }

inline std::optional<QString> nodePackagesMissing(std::initializer_list<const char*> packages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed; run scripts/setup.sh");
    for (const char* package : packages) {
        const QString manifest = nodeModulesHome() + QStringLiteral("/node_modules/@modelcontextprotocol/%1/package.json").arg(QLatin1String(package));
        if (!QFileInfo::exists(manifest))
            return QStringLiteral("%1 is missing; run scripts/setup.sh to install the MCP test clients").arg(manifest);
    }
    return std::nullopt;
}

} // namespace qv::test
