/*
 * Applies changes to a conversation value and stamps each one: the mutators write their fields,
 * then touch() draws a fresh number from a counter shared by the whole process. The plain setters
 * store what they are given, except setPlaces, which normalises. Choices that depend on the engine
 * pass through a ChatEngineProfile in setProviderOption, switchProvider and
 * normalizeToEngineProfile. That last one and settledAfterRestart take a thread by value and
 * return the adjusted copy, so the caller's own stays as it was. Only the counter is atomic; the
 * fields have no lock.
 */
#include "ChatThread.h"

#include "app/workspaces/TildePath.h"
#include "base/GraphemeText.h"
#include "base/NumericClamp.h"
#include "base/RawValueEnum.h"
#include "base/TextTrim.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatHashing.h"

#include <QFile>
#include <QHashFunctions>
#include <QSet>

#include <atomic>
#include <sys/stat.h>

namespace qv {

namespace {

// The strings stand in the enumerators' declared order, idle to error; keep the two lists and the
// count of 4 in step when a status is added.
constexpr RawValueEnum<ChatThreadStatus, 4> kStatuses{
    {QLatin1String("idle"), QLatin1String("running"), QLatin1String("waiting"), QLatin1String("error")}};

// The ellipsis comes on top: a long line without a space becomes 56 characters plus "…".
constexpr qsizetype kTitleLimit = 56;

uint64_t nextRevision()
{
    static std::atomic<uint64_t> counter{0};
    // fetch_add returns the old value, so the first revision is 1. Relaxed order is enough because
    // only the uniqueness of the number matters; no other data is published through it.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

QString rawValue(ChatThreadStatus status) { return kStatuses.rawValue(status); }
std::optional<ChatThreadStatus> chatThreadStatusFromRawValue(const QString& raw) { return kStatuses.fromRawValue(raw); }
size_t qHash(ChatThreadStatus status, size_t seed) { return ::qHash(rawValue(status), seed); }

// Both dates start out equal. The revision is drawn here too, so two threads built from the same
// id and date still differ in it, while a copy shares its source's revision until one of them
// changes.
ChatThread::ChatThread(CodingAgent provider, QUuid id, QDateTime createdAt)
    : m_id(id), m_provider(provider), m_createdAt(createdAt), m_updatedAt(createdAt), m_revision(nextRevision())
{
}

// Moves the revision only. m_updatedAt stays as it is, so a caller that wants an edit to date the
// thread also calls setUpdatedAt.
void ChatThread::touch() { m_revision = nextRevision(); }

// These setters draw a new revision even when the new value equals the old one; a caller that must
// not cause a needless save compares first, as normalizeToEngineProfile does.
void ChatThread::setProfileID(std::optional<QUuid> profileID) { m_profileID = profileID; touch(); }
// Leaves model, options, mode and plan as they were; switchProvider is the call that fits them to
// the new tool.
void ChatThread::setProvider(CodingAgent provider) { m_provider = provider; touch(); }
void ChatThread::setPlaces(const QStringList& places) { m_places = normalizedPlaces(places); touch(); }
void ChatThread::setTitle(QString title) { m_title = std::move(title); touch(); }
void ChatThread::setItems(QList<ChatItem> items) { m_items = std::move(items); touch(); }
void ChatThread::setResumeCursor(std::optional<QString> cursor) { m_resumeCursor = std::move(cursor); touch(); }
void ChatThread::setMode(ChatRunMode mode) { m_mode = mode; touch(); }
void ChatThread::setPlan(bool plan) { m_plan = plan; touch(); }
void ChatThread::setModel(std::optional<QString> model) { m_model = std::move(model); touch(); }
void ChatThread::setProviderOptions(QList<ChatProviderOptionSelection> options) { m_providerOptions = std::move(options); touch(); }
void ChatThread::setStatus(ChatThreadStatus status) { m_status = status; touch(); }
void ChatThread::setUsage(ChatUsage usage) { m_usage = usage; touch(); }
void ChatThread::setEngineUsageTotal(std::optional<ChatUsage> total) { m_engineUsageTotal = total; touch(); }
void ChatThread::setRoutineID(std::optional<QUuid> routineID) { m_routineID = routineID; touch(); }
void ChatThread::setCreatedAt(QDateTime date) { m_createdAt = std::move(date); touch(); }
void ChatThread::setUpdatedAt(QDateTime date) { m_updatedAt = std::move(date); touch(); }

void ChatThread::upsertItem(ChatItem item)
{
    // Replacements land on recent items (the streaming reply, the running tool call).
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        // Because the search runs from the end, the newest item wins should an id occur twice.
        if (m_items[i].id == item.id) {
            m_items[i] = std::move(item);
            touch();
            return;
        }
    }
    m_items.append(std::move(item));
    touch();
}

bool ChatThread::appendItemText(const QString& itemID, QStringView text)
{
    // Searches from the end as upsertItem does. A miss never reaches touch(), so the revision
    // holds still as well.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items[i].id == itemID) {
            m_items[i].text.append(text);
            touch();
            return true;
        }
    }
    return false;
}

void ChatThread::setProviderOption(const QString& optionID, ChatProviderOptionValue value, const ChatEngineProfile& profile)
{
    QList<ChatProviderOptionSelection> selections = m_providerOptions;
    // Removing before appending leaves one selection per id and moves the changed one to the end:
    // with a and b selected, setting a hands b, a to resolvedOptions.
    selections.removeIf([&](const ChatProviderOptionSelection& s) { return s.id == optionID; });
    selections.append({optionID, std::move(value)});
    setProviderOptions(profile.resolvedOptions(m_model, selections));
}

void ChatThread::appendItem(ChatItem item)
{
    // Unlike upsertItem this does not look for an existing id, so the caller vouches that the item
    // is new.
    m_items.append(std::move(item));
    touch();
}

void ChatThread::replaceItem(qsizetype position, ChatItem item)
{
    // The position is not checked here. Writing through the list detaches it from any copy that
    // shares its data, so threads copied earlier keep their old item.
    m_items[position] = std::move(item);
    touch();
}

void ChatThread::appendTextToItem(qsizetype position, QStringView text)
{
    m_items[position].text.append(text);
    touch();
}

// Leaves m_engineUsageTotal alone, so the same tokens given both here and to
// recordEngineUsageTotal would be counted twice.
void ChatThread::addUsage(const ChatUsage& amount)
{
    m_usage.inputTokens = saturatingAdd(m_usage.inputTokens, amount.inputTokens);
    m_usage.outputTokens = saturatingAdd(m_usage.outputTokens, amount.outputTokens);
    m_usage.costUsd += amount.costUsd;
    touch();
}

// Worked through with token counts: 100/40 sets the usage to 100/40; 150/60 adds 50/20 and gives
// 150/60; 30/10 is a restart, added whole, and gives 180/70; 50/15 then adds 20/5 and gives
// 200/75.
void ChatThread::recordEngineUsageTotal(int64_t inputTokens, int64_t outputTokens, double costUsd)
{
    const ChatUsage total{inputTokens, outputTokens, costUsd};
    if (!m_engineUsageTotal) {
        // Replaces rather than adds, so amounts gathered earlier through addUsage are overwritten
        // by the first total.
        m_usage = total;
    } else {
        const ChatUsage& previous = *m_engineUsageTotal;
        ChatUsage growth = total;
        // One falling count is enough for a restart: 160/5 after 150/60 is added whole. The cost
        // takes no part in the decision.
        if (inputTokens >= previous.inputTokens && outputTokens >= previous.outputTokens) {
            growth.inputTokens = saturatingSubtract(inputTokens, previous.inputTokens);
            growth.outputTokens = saturatingSubtract(outputTokens, previous.outputTokens);
            growth.costUsd = costUsd - previous.costUsd;
            // NaN fails every ordered comparison, so the negated test catches it, where a plain
            // "less than 0" would let it through.
            if (!(growth.costUsd >= 0))
                growth.costUsd = 0;
        }
        m_usage.inputTokens = saturatingAdd(m_usage.inputTokens, growth.inputTokens);
        m_usage.outputTokens = saturatingAdd(m_usage.outputTokens, growth.outputTokens);
        m_usage.costUsd += growth.costUsd;
    }
    // Has to come after the growth is worked out, since `previous` refers into this field. It is
    // stored after a restart too, so the next growth counts from the new, lower total.
    m_engineUsageTotal = total;
    touch();
}

QString ChatThread::placesLabel() const
{
    if (m_places.isEmpty())
        return QStringLiteral("Home");
    if (m_places.size() == 1) {
        const QString& place = m_places.first();
        // With no slash lastIndexOf gives -1, so mid(0) keeps the whole text; "/work/docs" gives
        // "Home + docs".
        return QStringLiteral("Home + ") + place.mid(place.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return QStringLiteral("Home + %1 places").arg(m_places.size());
}

QStringList ChatThread::existingPlaceDirectories() const
{
    QStringList out;
    for (const QString& place : m_places) {
        struct stat info {};
        // A place that is missing or cannot be examined is left out of the result but stays in
        // m_places, so it returns once the folder does.
        if (::stat(QFile::encodeName(place).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            out.append(place);
    }
    return out;
}

QString ChatThread::titleFromPrompt(const QString& prompt)
{
    QString line;
    for (const QString& piece : nonEmptyLines(prompt)) {
        // A line of blanks trims to nothing and the loop moves on; if no line has text, `line`
        // ends empty and the untitled name is returned.
        line = piece.trimmed();
        if (!line.isEmpty())
            break;
    }
    if (line.isEmpty())
        return kUntitled;
    const qsizetype kept = GraphemeText::prefixLength(line, kTitleLimit);
    if (kept >= line.size())
        return line;
    QString head = line.left(kept);
    // Walks back to the last space, or to -1 when there is none, which keeps the hard cut. With a
    // limit of 10, "Fix the parser" is cut to "Fix the pa", the space is at 7, and the title is
    // "Fix the…". A word ending exactly at the limit goes too, as the space after it lies outside
    // `head`.
    qsizetype space = head.size() - 1;
    while (space >= 0 && !head.at(space).isSpace())
        --space;
    if (space >= 0)
        head.truncate(space);
    return head.trimmed() + QChar(0x2026);
}

ChatRunMode ChatThread::offeredMode(ChatRunMode mode, const ChatEngineProfile& profile)
{
    if (profile.modes.contains(mode))
        return mode;
    return profile.modes.isEmpty() ? ChatRunMode::readOnly : profile.modes.first();
}

// Writes the fields directly and touches once, so the whole switch draws a single revision. Plan
// can only be lost here, never turned on.
void ChatThread::switchProvider(CodingAgent provider, const std::optional<ChatEngineProfile>& profile)
{
    m_provider = provider;
    m_model.reset();
    if (!profile) {
        m_providerOptions.clear();
        m_plan = false;
    } else {
        m_providerOptions = profile->resolvedOptions(std::nullopt, {});
        m_mode = offeredMode(m_mode, *profile);
        m_plan = m_plan && profile->supportsPlan;
    }
    touch();
}

ChatThread ChatThread::normalizeToEngineProfile(ChatThread thread)
{
    // The target values are worked out in locals first and compared with the thread afterwards.
    // Without a profile the locals keep their empty defaults, which is what clears model, options
    // and plan below.
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(thread.provider());
    std::optional<QString> model;
    QList<ChatProviderOptionSelection> options;
    bool plan = false;
    ChatRunMode mode = thread.mode();
    if (profile) {
        // The fallback differs from offeredMode: for a profile listing readOnly then acceptEdits,
        // an unlisted mode becomes acceptEdits here but readOnly there.
        if (!profile->modes.contains(mode)) {
            if (profile->modes.contains(ChatRunMode::acceptEdits))
                mode = ChatRunMode::acceptEdits;
            else
                mode = profile->modes.isEmpty() ? ChatRunMode::readOnly : profile->modes.first();
        }
        plan = profile->supportsPlan && thread.plan();
        // The model is settled before the options, because they are resolved against the corrected
        // model and not the stored one.
        model = profile->knownModelID(thread.model());
        options = profile->resolvedOptions(model, thread.providerOptions());
    }
    if (thread.mode() != mode)
        thread.setMode(mode);
    if (thread.plan() != plan)
        thread.setPlan(plan);
    if (thread.model() != model)
        thread.setModel(model);
    if (thread.providerOptions() != options)
        thread.setProviderOptions(options);
    return thread;
}

QStringList ChatThread::normalizedPlaces(const QStringList& paths)
{
    QStringList out;
    QSet<QString> taken;
    for (const QString& path : paths) {
        // Standardising can leave blanks at an end ("$ / /" becomes "$ / ") and trimming can
        // leave something to standardise, so both run until the place settles; otherwise a
        // stored list would change again on every load.
        QString place = path.trimmed();
        // A settled place takes one more pass to confirm it; the cap of 8 ends the loop for any
        // input.
        for (int pass = 0; pass < 8 && !place.isEmpty(); ++pass) {
            const QString next = standardizedPath(place).trimmed();
            if (next == place)
                break;
            place = next;
        }
        // Tested after standardising, so two spellings of one folder count as a repeat. The set
        // answers the lookup, the list keeps the order.
        if (place.isEmpty() || place == QLatin1String("/") || taken.contains(place))
            continue;
        taken.insert(place);
        out.append(place);
    }
    return out;
}

// The revision is left out, so a thread changed and changed back equals its earlier copy. A new
// stored field belongs both here and in qHash.
bool ChatThread::operator==(const ChatThread& other) const
{
    return m_id == other.m_id && m_profileID == other.m_profileID && m_provider == other.m_provider
        && m_places == other.m_places && m_title == other.m_title && m_items == other.m_items
        && m_resumeCursor == other.m_resumeCursor && m_mode == other.m_mode && m_plan == other.m_plan
        && m_model == other.m_model && m_providerOptions == other.m_providerOptions && m_status == other.m_status
        && m_usage == other.m_usage && m_engineUsageTotal == other.m_engineUsageTotal
        && m_routineID == other.m_routineID && m_createdAt == other.m_createdAt && m_updatedAt == other.m_updatedAt;
}

size_t qHash(const ChatThread& t, size_t seed)
{
    // May mix in only what operator== compares, or equal threads would hash differently; the
    // revision must therefore stay out.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, t.id());
    seed = ChatHashing::combineOptional(seed, t.profileID());
    seed = combine(seed, t.provider().rawValue());
    seed = ChatHashing::combineList(seed, t.places());
    seed = combine(seed, t.title());
    seed = ChatHashing::combineList(seed, t.items());
    seed = ChatHashing::combineOptional(seed, t.resumeCursor());
    seed = combine(seed, t.mode());
    seed = combine(seed, t.plan());
    seed = ChatHashing::combineOptional(seed, t.model());
    seed = ChatHashing::combineList(seed, t.providerOptions());
    seed = combine(seed, t.status());
    seed = combine(seed, t.usage());
    seed = ChatHashing::combineOptional(seed, t.engineUsageTotal());
    seed = ChatHashing::combineOptional(seed, t.routineID());
    seed = combine(seed, t.createdAt());
    return combine(seed, t.updatedAt());
}

ChatThread ChatThread::settledAfterRestart(ChatThread thread)
{
    // Setting the status to idle also keeps a second call from adding another note.
    if (thread.isActive()) {
        thread.setStatus(ChatThreadStatus::idle);
        // Stored mid-turn means the app ended without ending the turn (a crash, a kill):
        // what streamed up to the last save is kept, and the thread says the rest is lost.
        ChatItem note;
        // A fresh UUID keeps the notes of repeated interruptions apart in lookups by id.
        note.id = QStringLiteral("note-interrupted-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        note.kind = ChatItem::Kind::note;
        note.text = kInterruptedTurnText;
        // Dated by the thread's last update, not by the restart; appending the note does not move
        // that date.
        note.createdAt = thread.updatedAt();
        thread.appendItem(std::move(note));
    }
    // Runs for idle and failed threads as well. Only items still streaming are edited, so a thread
    // that is already settled keeps its revision.
    for (qsizetype i = 0; i < thread.items().size(); ++i) {
        if (thread.items()[i].streaming)
            thread.editItem(i, [](ChatItem& item) { item.streaming = false; });
    }
    return thread;
}

} // namespace qv
