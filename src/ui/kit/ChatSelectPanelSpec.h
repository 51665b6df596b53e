#pragma once

#include "ui/kit/ChatSelectRow.h"

#include <QList>
#include <QMetaType>

namespace qv {

// What an open select panel shows: an optional header (title, detail, agent or icon) and
// the rows. An empty title means no header.
struct ChatSelectPanelSpec {
    QString title;
    QString detail;
    std::optional<CodingAgent> agent;
    QString icon;
    QList<ChatSelectRow> rows;
};

enum class ChatSelectTriggerStyle { toolbar, field };

// Everything a select menu shows, trigger and panel, for callers that build a menu as one
// value. Fields left empty draw nothing.
struct ChatSelectMenuSpec {
    QString title;        // trigger text
    QString help;         // trigger tooltip
    std::optional<CodingAgent> agent;
    QString icon;
    bool enabled = true;
    ChatSelectTriggerStyle triggerStyle = ChatSelectTriggerStyle::toolbar;
    QString panelTitle;
    QString panelDetail;
    QString panelIcon;
    QString accessibilityName;
    QList<ChatSelectRow> rows;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::ChatSelectMenuSpec)
