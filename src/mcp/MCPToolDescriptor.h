#pragma once

#include "MCPTypes.h"
#include "base/Expected.h"

#include <QByteArrayView>
#include <QStringList>

namespace qv {

// Why a tool descriptor file was refused: the file, and what is wrong in it.
struct MCPToolDescriptorError {
    QString file;
    QString message;

    // "<file>: <message>"
    QString text() const { return file + QLatin1String(": ") + message; }
    bool operator==(const MCPToolDescriptorError&) const = default;
};

// A tool descriptor file is one JSON object describing one tool, kept beside the code that
// runs the tool and compiled into its area's resources:
//
//   {"name": "echo", "description": "...", "inputSchema": {"type": "object", ...}}
//
// with optional "title" (a string), "outputSchema" (an object schema) and "annotations" (an
// object). The reading is strict, so that a mistake fails the build's tests instead of
// leaving a tool silently missing: the three required keys must be present, no other key
// may appear, a name is 1 to 128 characters of A-Z, a-z, 0-9, "_", "-" and ".", and every
// schema is a JSON object whose "type" is "object".
Expected<MCPTool, MCPToolDescriptorError> parseMCPToolDescriptor(QByteArrayView json, const QString& file);

// Reads the files in the order given; the first refusal, or a name that two files share,
// fails the whole set.
Expected<QList<MCPTool>, MCPToolDescriptorError> loadMCPToolDescriptors(const QStringList& files);

// Every "*.json" file of `folder` (a resource folder such as ":/qv/agents/tools"), in name
// order. A folder that is missing or holds no descriptor is refused too.
Expected<QList<MCPTool>, MCPToolDescriptorError> loadMCPToolDescriptorFolder(const QString& folder);

// Whether `name` is a valid tool name.
bool isValidMCPToolName(QStringView name);

} // namespace qv
