#include "AgentReflection.h"

#include <QStringList>

namespace qv::AgentReflection {

namespace {

constexpr QStringView kCorrectionPhrases[] = {
    u"no, actually", u"not that", u"stop doing", u"don't do", u"dont do", u"i said", u"wrong \u2014", u"wrong -",
    u"remember this",
};

const QString kInstruction = QStringLiteral(
    "Review the conversation below. Use only memory_add, memory_update, memory_forget, memory_search, and "
    "skill_used. No plugins, no shell, no web. target=user for facts about the builder (preferences, names, how "
    "they like work); target=memory for your notes (conventions, decisions, environment). If a file is at its "
    "cap, consolidate with memory_update or memory_forget before adding. Mark skills that fired. If nothing is "
    "worth saving, reply \"Nothing to save.\" and stop.\n\n");

// The notes the chat adds when the agent saved a memory entry or recorded a skill: what the
// reflection must not save twice.
bool isCarriedNote(const QString& text)
{
    return text.startsWith(QLatin1String("Remembered")) || text.startsWith(QLatin1String("Used skill"));
}

} // namespace

bool isCorrectionPhrase(const QString& text)
{
    const QString lowered = text.toLower();
    for (QStringView phrase : kCorrectionPhrases) {
        if (lowered.contains(phrase))
            return true;
    }
    return false;
}

QString composeReflectionPrompt(const QList<ChatItem>& items)
{
    QStringList pieces;
    for (qsizetype i = std::max<qsizetype>(0, items.size() - kWindow); i < items.size(); ++i) {
        const ChatItem& item = items.at(i);
        switch (item.kind) {
        case ChatItem::Kind::user: pieces.append(QStringLiteral("Builder: ") + item.text); break;
        case ChatItem::Kind::assistant: pieces.append(QStringLiteral("You: ") + item.text); break;
        case ChatItem::Kind::note:
            if (isCarriedNote(item.text))
                pieces.append(item.text);
            break;
        case ChatItem::Kind::reasoning:
        case ChatItem::Kind::tool:
        case ChatItem::Kind::command:
        case ChatItem::Kind::error: break;
        }
    }
    return kInstruction + pieces.join(QLatin1Char('\n'));
}

bool follows(bool finishedOK, const std::optional<QList<ChatItem>>& threadItems, std::optional<AgentReflectionMode> mode)
{
    if (!finishedOK || !threadItems || !mode || *mode == AgentReflectionMode::off)
        return false;
    qsizetype builderItems = 0;
    const ChatItem* lastBuilder = nullptr;
    for (const ChatItem& item : *threadItems) {
        if (item.kind == ChatItem::Kind::tool || item.kind == ChatItem::Kind::command)
            return true;
        if (item.kind == ChatItem::Kind::user) {
            ++builderItems;
            lastBuilder = &item;
        }
    }
    if (isCorrectionPhrase(lastBuilder ? lastBuilder->text : QString()))
        return true;
    return builderItems > 0 && builderItems % 5 == 0;
}

} // namespace qv::AgentReflection
