#pragma once

#include "chat/ChatStreamParser.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace qv {

// Claude Code's stream-json output (with partial messages) as chat events, one parser per
// turn. It knows no tool by name: every tool call becomes a generic tool item titled and
// summarised from its name and input. It never reports approvals, memory changes or
// running totals; those come from the turn's owner.
//
// Item ids start with the turn's seed, so nothing this turn makes can replace an item of
// an earlier turn:
//   thinking block      <seed>-<message>-think-<index>
//   streamed text block <seed>-<message>-text-<index>
//   complete text       <seed>-<message>-final-<n>   (when no streamed item is open)
//   tool call           <seed>-<tool id>, or <seed>-<message>-tool-<index> without an id
// The tool result, which names the tool's own id, lands on the call's item.
//
// Streamed text arrives as deltas and is replaced by the complete message's text; a
// thinking item keeps streaming, since the complete message carries no thinking. Lines of
// a sub-agent (with a "parent_tool_use_id") show nothing.
class ClaudeStreamParser : public ChatStreamParser {
public:
    using Clock = std::function<QDateTime()>;

    // A tool result's text is cut to this many characters.
    static constexpr qsizetype kResultTextLimit = 20000;
    // One tool block keeps at most this much input JSON (UTF-8); past it nothing more is
    // kept and its stop shows the call with the detail it already had.
    static constexpr qsizetype kMaxToolInputBytes = 16 * 1024 * 1024;

    // A parser for a new turn, with a fresh seed.
    ClaudeStreamParser();
    explicit ClaudeStreamParser(QString seed, Clock now = {});

    // Eight lower-case hexadecimal digits: the start of a fresh random UUID.
    static QString makeSeed();

    const QString& seed() const { return m_seed; }

    // What the turn asked of the tool, checked against its system/init line: the
    // permission mode, and the application's MCP servers it was given. A mode the tool
    // would not take, and each of those servers it reports as anything but connected (or
    // leaves out), becomes a note in the transcript.
    void expect(QString permissionMode, QStringList ownServers);

    ChatEngineEventBatch parseLine(QByteArrayView line) override;
    ChatEngineEventBatch finish(int32_t exitStatus, const QString& standardError) override;

private:
    // A tool call streamed in one content block of the current message.
    struct StreamedTool {
        QString toolID; // the tool's own id, or the generated item id without one
        QString itemID;
        QString name;
        QByteArray inputJSON;
        bool inputOverflowed = false;
    };
    // Every tool call seen in the turn, by the tool's own id, for its later result.
    struct ToolCall {
        QString itemID;
        QString name;
        QString title;
        std::optional<QString> detail;
    };

    void handleStreamEvent(const QJsonObject& line, ChatEngineEventBatch& out);
    void handleAssistant(const QJsonObject& line, ChatEngineEventBatch& out);
    void handleUser(const QJsonObject& line, ChatEngineEventBatch& out);
    void handleResult(const QJsonObject& line, ChatEngineEventBatch& out);
    void checkInit(const QJsonObject& line, ChatEngineEventBatch& out);

    void contentBlockStart(const QJsonObject& event, int64_t index, ChatEngineEventBatch& out);
    void contentBlockDelta(const QJsonObject& event, int64_t index, ChatEngineEventBatch& out);
    void contentBlockStop(int64_t index, ChatEngineEventBatch& out);

    QString blockID(const char* kind, int64_t index) const;
    QString toolItemID(const QString& toolID) const;
    ChatItem newItem(const QString& id, ChatItem::Kind kind) const;
    ChatItem toolCallItem(const QString& itemID, const ToolCall& call) const;
    std::optional<QString> recordedDetail(const QString& toolID) const;
    // Records the call under its tool id and returns its in-progress item.
    ChatEngineEvent recordToolCall(const QString& toolID, const QString& itemID, const QString& name,
                                   std::optional<QString> detail);

    QString m_seed;
    Clock m_now;
    int64_t m_messageSeq = 0;
    QString m_currentMessageID = QStringLiteral("m0");
    QHash<int64_t, QString> m_textItemByIndex;
    QSet<QString> m_createdTextItems;
    QStringList m_openTextItems;
    int64_t m_finalTextSeq = 0;
    QHash<int64_t, StreamedTool> m_toolByIndex;
    QHash<QString, ToolCall> m_toolsByID;
    QString m_expectedMode;
    QStringList m_ownServers;
    bool m_checkedInit = false;
    bool m_sawResult = false;
    bool m_sawError = false;
};

} // namespace qv
