#pragma once

// A stand-in "claude" and "codex" for whole draft turns, and the replies it replays.

#include "support/FileFixtures.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sys/types.h>

namespace qv::test {

// One program for both tools: records its pid, working folder, argv and input, then replays
// STANDIN_FIXTURE, or with STANDIN_MODE=hang notes each SIGTERM it ignores and sleeps.
inline const char* const kStandIn = R"PY(#!/usr/bin/python3
import os, signal, sys, time
d = os.environ["STANDIN_DIR"]
open(d + "/pid.part", "w").write(str(os.getpid()))
os.rename(d + "/pid.part", d + "/pid")  # whole or absent: the tests poll for it
open(d + "/cwd", "w").write(os.getcwd())
open(d + "/cmdline", "wb").write(open("/proc/self/cmdline", "rb").read())
if os.environ.get("STANDIN_MODE") == "hang":
    signal.signal(signal.SIGTERM, lambda *a: open(d + "/term", "a").write("TERM\n"))
    while True:
        time.sleep(0.05)
sys.stdout.buffer.write(open(os.environ["STANDIN_FIXTURE"], "rb").read())
)PY";

inline QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
}

// Claude Code streaming `text` in two deltas, then the whole message, then the result.
inline QByteArray claudeReply(const QString& text)
{
    const auto streamEvent = [](const QJsonObject& event) {
        return jsonLine({{"type", "stream_event"}, {"event", event}, {"session_id", "s-1"}, {"parent_tool_use_id", QJsonValue()}});
    };
    const auto delta = [&](const QString& part) {
        return streamEvent({{"type", "content_block_delta"}, {"index", 0}, {"delta", QJsonObject{{"type", "text_delta"}, {"text", part}}}});
    };
    const qsizetype half = text.size() / 2;
    return jsonLine({{"type", "system"}, {"subtype", "init"}, {"session_id", "s-1"}})
        + streamEvent({{"type", "message_start"}, {"message", QJsonObject{{"id", "msg_1"}}}})
        + streamEvent({{"type", "content_block_start"}, {"index", 0}, {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}})
        + delta(text.left(half)) + delta(text.mid(half))
        + jsonLine({{"type", "assistant"}, {"session_id", "s-1"}, {"parent_tool_use_id", QJsonValue()},
                    {"message", QJsonObject{{"id", "msg_1"}, {"role", "assistant"},
                                            {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}}})
        + jsonLine({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"session_id", "s-1"}, {"result", text}});
}

inline QByteArray codexReply(const QString& text)
{
    return jsonLine({{"type", "thread.started"}, {"thread_id", "t-1"}}) + jsonLine({{"type", "turn.started"}})
        + jsonLine({{"type", "item.completed"}, {"item", QJsonObject{{"id", "item_1"}, {"type", "agent_message"}, {"text", text}}}})
        + jsonLine({{"type", "turn.completed"}, {"usage", QJsonObject{{"input_tokens", 1}, {"output_tokens", 1}}}});
}

inline bool alive(pid_t pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

} // namespace qv::test
