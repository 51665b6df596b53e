#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ChatItem.h"
#include "chat/ChatProviderOption.h"
#include "chat/ChatRunMode.h"
#include "chat/ChatUsage.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qv {

struct ChatEngineProfile;

// The state of a thread's turn: none, running, waiting for the user (an approval), or the
// last turn ended in an error.
enum class ChatThreadStatus { idle, running, waiting, error };

QString rawValue(ChatThreadStatus status);
std::optional<ChatThreadStatus> chatThreadStatusFromRawValue(const QString& raw);
size_t qHash(ChatThreadStatus status, size_t seed = 0);

// One conversation: a plain value (copying it copies its items) that the chat store owns
// and thread panes hold copies of.
//
// Every field changes only through the operations below, and each of them raises
// revision(). The revision is drawn from one process-wide counter, so two states of a
// thread never share one, and it is neither stored nor compared: the chat archive saves a
// thread when its revision moved since the last save, which a hash collision could never
// hide. Equality and qHash cover every stored field of the thread and of its items.
class ChatThread {
public:
    static inline const QString kUntitled = QStringLiteral("New chat");

    // A new thread is untitled, idle and empty; the agent tool is always named, since a
    // thread must never fall back to one the user did not pick.
    explicit ChatThread(CodingAgent provider, QUuid id = QUuid::createUuid(),
                        QDateTime createdAt = QDateTime::currentDateTimeUtc());

    const QUuid& id() const { return m_id; }
    const std::optional<QUuid>& profileID() const { return m_profileID; }
    CodingAgent provider() const { return m_provider; }
    // Absolute folders granted beside the working directory: normalised, in the user's order.
    const QStringList& places() const { return m_places; }
    const QString& title() const { return m_title; }
    // Oldest first.
    const QList<ChatItem>& items() const { return m_items; }
    const std::optional<QString>& resumeCursor() const { return m_resumeCursor; }
    ChatRunMode mode() const { return m_mode; }
    bool plan() const { return m_plan; }
    // Absent: the provider's default model.
    const std::optional<QString>& model() const { return m_model; }
    const QList<ChatProviderOptionSelection>& providerOptions() const { return m_providerOptions; }
    ChatThreadStatus status() const { return m_status; }
    const ChatUsage& usage() const { return m_usage; }
    // The last cumulative total the engine reported; only recordEngineUsageTotal uses it.
    const std::optional<ChatUsage>& engineUsageTotal() const { return m_engineUsageTotal; }
    const std::optional<QUuid>& routineID() const { return m_routineID; }
    const QDateTime& createdAt() const { return m_createdAt; }
    const QDateTime& updatedAt() const { return m_updatedAt; }

    uint64_t revision() const { return m_revision; }

    void setProfileID(std::optional<QUuid> profileID);
    void setProvider(CodingAgent provider);
    // Stored as normalizedPlaces of the given paths.
    void setPlaces(const QStringList& places);
    void setTitle(QString title);
    void setItems(QList<ChatItem> items);
    // Replaces the item with the same id, else appends it.
    void upsertItem(ChatItem item);
    // Appends text to the item with that id; false (and nothing changes) when there is none.
    bool appendItemText(const QString& itemID, QStringView text);
    // Positional forms for owners that keep an item index; `position` must lie inside items().
    void appendItem(ChatItem item);
    void replaceItem(qsizetype position, ChatItem item);
    void appendTextToItem(qsizetype position, QStringView text);
    template <class Edit>
    void editItem(qsizetype position, Edit&& edit)
    {
        edit(m_items[position]);
        touch();
    }
    void setResumeCursor(std::optional<QString> cursor);
    void setMode(ChatRunMode mode);
    void setPlan(bool plan);
    void setModel(std::optional<QString> model);
    void setProviderOptions(QList<ChatProviderOptionSelection> options);
    // Selects one option: an earlier selection of the same id is replaced, then the whole
    // list is resolved against the thread's model in `profile`, which drops options the
    // model does not offer and fills in defaults.
    void setProviderOption(const QString& optionID, ChatProviderOptionValue value, const ChatEngineProfile& profile);
    // Another agent tool: no model, the tool's default options, a mode it offers and plan
    // only where it plans; without a profile no options and no plan, the mode kept.
    void switchProvider(CodingAgent provider, const std::optional<ChatEngineProfile>& profile);
    void setStatus(ChatThreadStatus status);
    void setUsage(ChatUsage usage);
    // Adds an amount reported for one turn to the totals, field by field (token counts
    // saturate rather than wrap).
    void addUsage(const ChatUsage& amount);
    void setEngineUsageTotal(std::optional<ChatUsage> total);
    void setRoutineID(std::optional<QUuid> routineID);
    void setCreatedAt(QDateTime date);
    void setUpdatedAt(QDateTime date);

    // Folds a cumulative total reported by the engine into usage(): the first total replaces
    // the usage, later ones add their growth, and a total whose token counts went down
    // counts as a restart and is added whole. A negative or undefined cost growth adds 0.
    void recordEngineUsageTotal(int64_t inputTokens, int64_t outputTokens, double costUsd);

    bool isGeneralChat() const { return !m_profileID.has_value(); }
    bool isActive() const { return m_status == ChatThreadStatus::running || m_status == ChatThreadStatus::waiting; }
    // "Home", "Home + <last component>" or "Home + <n> places".
    QString placesLabel() const;
    // The places that are directories right now (links followed), in order.
    QStringList existingPlaceDirectories() const;

    // The first line with text, trimmed; past 56 characters cut at its last space within
    // them and ended with "…". "New chat" when the prompt has no text.
    static QString titleFromPrompt(const QString& prompt);
    // Each path trimmed, "~" expanded and standardised (links left as they are); empty
    // paths, "/" and repeats dropped, first occurrences kept in order.
    static QStringList normalizedPlaces(const QStringList& paths);
    // The thread clamped to what its provider's engine profile offers: a mode it lists
    // (else acceptEdits, else its first, else readOnly), plan only where it plans, a model
    // it lists (an unknown one becomes the default) and the options of that model. A tool
    // without a profile keeps its mode and loses model, options and plan. Only fields that
    // change are set, so a thread that already fits keeps its revision.
    static ChatThread normalizeToEngineProfile(ChatThread thread);
    // `mode` when the profile offers it, else its first mode, else readOnly.
    static ChatRunMode offeredMode(ChatRunMode mode, const ChatEngineProfile& profile);
    // The thread as a new run of the application finds it: no turn survives the last one,
    // so a running or waiting thread is idle and no item is still streaming (a row would
    // otherwise keep showing text that never arrives).
    // A thread that was running or waiting also ends with a note saying the turn was cut off.
    static ChatThread settledAfterRestart(ChatThread thread);
    static inline const QString kInterruptedTurnText =
        QStringLiteral("This turn was interrupted because Quorvantel One quit before it finished.");

    bool operator==(const ChatThread& other) const;

    // The stored form, read forgivingly where a default makes sense: missing keys take
    // their defaults (dates 1970-01-01T00:00:00Z), an unknown mode or status reads as
    // acceptEdits or idle, an item that cannot be read is skipped, and older files'
    // "workspaceID" stands in for "places". Identities, option selections, usage tallies
    // and a provider that names no agent tool fail the thread; so does any value of the
    // wrong JSON type.
    QJsonValue toJSON() const;
    static Expected<ChatThread, JSONDecodeError> fromJSON(const QJsonValue& value);

private:
    void touch();

    QUuid m_id;
    std::optional<QUuid> m_profileID;
    CodingAgent m_provider;
    QStringList m_places;
    QString m_title = kUntitled;
    QList<ChatItem> m_items;
    std::optional<QString> m_resumeCursor;
    ChatRunMode m_mode = ChatRunMode::acceptEdits;
    bool m_plan = false;
    std::optional<QString> m_model;
    QList<ChatProviderOptionSelection> m_providerOptions;
    ChatThreadStatus m_status = ChatThreadStatus::idle;
    ChatUsage m_usage;
    std::optional<ChatUsage> m_engineUsageTotal;
    std::optional<QUuid> m_routineID;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;

    uint64_t m_revision;
};

size_t qHash(const ChatThread& thread, size_t seed = 0);

} // namespace qv
