#pragma once

#include "chat/ChatStreamParser.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace qv {

// Codex's exec JSON events as chat events, one parser per turn. Each item event carries
// the whole item, so an item is read as a whole and replaces the transcript item with the
// same id; nothing is kept per item. It reports the thread id as the cursor, agent
// messages, reasoning, shell commands, file changes, MCP tool calls and web searches as
// items, the turn's running token total, and failures.
//
// Codex numbers its items afresh in every run ("item_0", ...), so every item id starts
// with the turn's seed: "<seed>-<item id>", or "<seed>-codex-auto-<n>" for an item
// without one (n counts those from 1, whatever their type).
class CodexStreamParser : public ChatStreamParser {
public:
    using Clock = std::function<QDateTime()>;

    // A parser for a new turn, with a fresh seed.
    CodexStreamParser();
    explicit CodexStreamParser(QString seed, Clock now = {});

    const QString& seed() const { return m_seed; }

    ChatEngineEventBatch parseLine(QByteArrayView line) override;
    ChatEngineEventBatch finish(int32_t exitStatus, const QString& standardError) override;
    // One "item.*" event's item; at most one upsert.
    ChatEngineEventBatch handleItem(const QJsonObject& item, bool completed);

private:
    QString m_seed;
    Clock m_now;
    int64_t m_fallbackSeq = 0;
    bool m_sawTurnCompleted = false;
    bool m_sawError = false;
};

} // namespace qv
