#pragma once

// What the vendor policy tests share: a row of a policy table (a tool, its arguments as JSON
// text or none, the class and reason expected) and its check, with the class named in
// failures.

#include "plugins/PluginToolRisk.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::test {

inline std::string riskKindName(PluginToolRisk::Kind kind)
{
    using Kind = PluginToolRisk::Kind;
    switch (kind) {
    case Kind::creditUse: return "creditUse";
    case Kind::externalWrite: return "externalWrite";
    case Kind::blocked: return "blocked";
    case Kind::unknown: return "unknown";
    case Kind::safeRead: return "safeRead";
    }
    return "?";
}

// The argument object written as JSON text; none for a null pointer.
inline std::optional<QJsonObject> argumentObject(const char* json)
{
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

struct PolicyRow {
    const char* tool;
    const char* arguments; // JSON object text, or nullptr for a call without arguments
    PluginToolRisk::Kind kind;
    const char* reason; // nullptr for a safe read
};

inline void expectPolicyRow(const PluginToolRisk& risk, const PolicyRow& row)
{
    const std::string where = std::string(row.tool) + " " + (row.arguments ? row.arguments : "(no arguments)");
    EXPECT_EQ(riskKindName(risk.kind()), riskKindName(row.kind)) << where;
    EXPECT_EQ(risk.reason().toStdString(), row.reason ? std::string(row.reason) : std::string()) << where;
}

} // namespace qv::test
