#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// A tally of tokens and cost in US dollars: a thread's totals, or an amount an agent tool
// reported for a turn.
struct ChatUsage {
    int64_t inputTokens = 0;
    int64_t outputTokens = 0;
    double costUsd = 0;

    bool operator==(const ChatUsage&) const = default;

    // {"inputTokens", "outputTokens", "costUsd"}, all three required.
    QJsonValue toJSON() const;
    static Expected<ChatUsage, JSONDecodeError> fromJSON(const QJsonValue& value);

    // The sum of input and output tokens: none below 1, "999 tokens" below 1000, else
    // thousands with one decimal ("1.2k tokens", "2500.0k tokens").
    std::optional<QString> tokenLabel() const;
};

// A cost of negative zero hashes as zero, as it compares equal to it.
size_t qHash(const ChatUsage& usage, size_t seed = 0);

} // namespace qv
