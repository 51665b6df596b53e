#pragma once

#include "app/QtPrinters.h"
#include "chat/ChatEngineEvent.h"

#include <ostream>
#include <type_traits>

// Readable GoogleTest failure messages for engine events: one line per event.
namespace qv {

inline void printOptional(const char* name, const std::optional<QString>& value, std::ostream* os)
{
    if (value)
        *os << ' ' << name << "=\"" << value->toStdString() << '"';
}

inline void PrintTo(const ChatItem& item, std::ostream* os)
{
    *os << "item " << item.id.toStdString() << ' ' << rawValue(item.kind).toStdString();
    if (!item.text.isEmpty())
        *os << " text=\"" << item.text.left(80).toStdString() << (item.text.size() > 80 ? "...\"" : "\"")
            << " (" << item.text.size() << " units)";
    printOptional("title", item.title, os);
    printOptional("detail", item.detail, os);
    printOptional("tool", item.toolName, os);
    if (item.status)
        *os << " status=" << rawValue(*item.status).toStdString();
    if (item.streaming)
        *os << " streaming";
}

inline void PrintTo(const ChatEngineEvent& event, std::ostream* os)
{
    using namespace ChatEngineEvents;
    std::visit(
        [os](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Cursor>)
                *os << "cursor " << e.sessionID.toStdString();
            else if constexpr (std::is_same_v<T, Upsert>)
                *os << "upsert ", PrintTo(e.item, os);
            else if constexpr (std::is_same_v<T, Delta>)
                *os << "delta " << e.id.toStdString() << " \"" << e.text.toStdString() << '"';
            else if constexpr (std::is_same_v<T, Usage>)
                *os << "usage " << e.usage.inputTokens << '/' << e.usage.outputTokens << '/' << e.usage.costUsd;
            else if constexpr (std::is_same_v<T, UsageTotal>)
                *os << "usageTotal " << e.total.inputTokens << '/' << e.total.outputTokens << '/' << e.total.costUsd;
            else if constexpr (std::is_same_v<T, ApprovalOpened>)
                *os << "approvalOpened " << e.approval.id.toStdString();
            else if constexpr (std::is_same_v<T, ApprovalResolved>)
                *os << "approvalResolved " << e.approvalID.toStdString();
            else if constexpr (std::is_same_v<T, Learned>)
                *os << "learned " << rawValue(e.change.kind).toStdString() << ' ' << e.change.text.toStdString();
            else if constexpr (std::is_same_v<T, Error>)
                *os << "error \"" << e.message.toStdString() << '"';
            else
                *os << "finished " << (e.ok ? "ok" : "failed");
        },
        event);
}

} // namespace qv
