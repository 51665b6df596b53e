#include "AgentProfile.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "base/NumericClamp.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatHashing.h"
#include "chat/ChatThread.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Both keep an old file loadable: a value written by a newer build, or by hand, falls back
// instead of costing the agent.
std::optional<ChatRunMode> lenientRunMode(const QJsonValue& value)
{
    return value.isString() ? chatRunModeFromRawValue(value.toString()) : std::nullopt;
}

AgentReflectionMode lenientReflectionMode(const QJsonValue& value)
{
    const auto mode = value.isString() ? agentReflectionModeFromRawValue(value.toString()) : std::nullopt;
    return mode.value_or(AgentReflectionMode::ask);
}

// A whole number; one beyond 64 bits saturates instead of failing, so a cap typed far too
// large still loads as the largest cap.
std::optional<qint64> readMemoryBudget(JSONObjectReader& reader)
{
    const QJsonValue value = reader.object().value(QLatin1String("memoryBudget"));
    if (reader.hasFailed() || value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble()) {
        reader.fail(u"memoryBudget", jsonTypeMismatch("an integer", value).reason);
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (std::trunc(d) != d) {
        reader.fail(u"memoryBudget", QStringLiteral("expected an integer, found %1").arg(d, 0, 'g', 17));
        return std::nullopt;
    }
    // Exact when the number fits 64 bits; toInteger answers 0 only for zero or a misfit.
    const qint64 exact = value.toInteger(0);
    return exact != 0 || d == 0 ? exact : clampToInt64(d);
}

} // namespace

AgentProfile::AgentProfile(QUuid id, QString name) : id(id), name(std::move(name))
{
}

void AgentProfile::setPlaces(const QStringList& places)
{
    m_places = ChatThread::normalizedPlaces(places);
}

void AgentProfile::setDisabledPluginIDs(const QStringList& ids)
{
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m_disabledPluginIDs = std::move(sorted);
}

ChatRunMode AgentProfile::effectiveRunMode() const
{
    const std::optional<ChatEngineProfile> engineProfile = ChatEngineProfile::forAgent(engine);
    return effectiveRunMode(engineProfile ? engineProfile->modes : allChatRunModes());
}

ChatRunMode AgentProfile::effectiveRunMode(const QList<ChatRunMode>& modes) const
{
    if (defaultMode && modes.contains(*defaultMode))
        return *defaultMode;
    if (modes.contains(ChatRunMode::acceptEdits))
        return ChatRunMode::acceptEdits;
    return modes.isEmpty() ? ChatRunMode::readOnly : modes.first();
}

QList<ChatProviderOptionSelection> AgentProfile::effectiveProviderOptions() const
{
    const std::optional<ChatEngineProfile> engineProfile = ChatEngineProfile::forAgent(engine);
    if (!engineProfile)
        return {};
    return engineProfile->resolvedOptions(engineProfile->knownModelID(defaultModel), defaultProviderOptions);
}

QStringList AgentProfile::enabledPluginIDs(const QStringList& pluginIDs) const
{
    QStringList out;
    out.reserve(pluginIDs.size());
    for (const QString& id : pluginIDs) {
        if (!m_disabledPluginIDs.contains(id))
            out.append(id);
    }
    return out;
}

Expected<AgentProfile, JSONDecodeError> AgentProfile::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AgentProfile p;
    p.id = r.required<QUuid>(u"id");
    p.name = r.required<QString>(u"name");
    p.engine = r.optional<CodingAgent>(u"engine").value_or(CodingAgent::claude);
    p.brief = r.optional<QString>(u"brief").value_or(QString());
    p.createdAt = r.optional<QDateTime>(u"createdAt").value_or(QDateTime::currentDateTimeUtc());
    p.defaultMode = lenientRunMode(r.object().value(QLatin1String("defaultMode")));
    p.defaultPlan = r.optional<bool>(u"defaultPlan").value_or(false);
    p.defaultModel = r.optional<QString>(u"defaultModel");
    p.defaultProviderOptions =
        r.optional<QList<ChatProviderOptionSelection>>(u"defaultProviderOptions").value_or(QList<ChatProviderOptionSelection>());
    const QJsonValue places = r.object().value(QLatin1String("places"));
    if (places.isUndefined() || places.isNull()) {
        // Before agents had several places they had one folder.
        const auto legacy = r.optional<QString>(u"defaultWorkspaceID");
        p.setPlaces(legacy ? QStringList{*legacy} : QStringList());
    } else {
        p.setPlaces(r.optional<QStringList>(u"places").value_or(QStringList()));
    }
    p.memoryBudget = readMemoryBudget(r);
    p.setDisabledPluginIDs(r.optional<QStringList>(u"disabledPluginIDs").value_or(QStringList()));
    p.reflectionMode = lenientReflectionMode(r.object().value(QLatin1String("reflectionMode")));
    p.allowAgentScheduling = r.optional<bool>(u"allowAgentScheduling").value_or(true);
    p.allowAgentMessaging = r.optional<bool>(u"allowAgentMessaging").value_or(true);
    return r.result(std::move(p));
}

QJsonValue AgentProfile::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"id", id);
    w.set(u"name", name);
    w.set(u"engine", engine);
    w.set(u"brief", brief);
    w.set(u"createdAt", createdAt);
    if (defaultMode)
        w.set(u"defaultMode", rawValue(*defaultMode));
    w.set(u"defaultPlan", defaultPlan);
    w.setOptional(u"defaultModel", defaultModel);
    w.set(u"defaultProviderOptions", defaultProviderOptions);
    w.set(u"places", m_places);
    w.setOptional(u"memoryBudget", memoryBudget);
    w.set(u"disabledPluginIDs", m_disabledPluginIDs);
    w.set(u"reflectionMode", rawValue(reflectionMode));
    w.set(u"allowAgentScheduling", allowAgentScheduling);
    w.set(u"allowAgentMessaging", allowAgentMessaging);
    return w;
}

size_t qHash(const AgentProfile& p, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, p.id);
    seed = combine(seed, p.name);
    seed = combine(seed, p.engine.rawValue());
    seed = combine(seed, p.brief);
    seed = combine(seed, p.createdAt);
    seed = ChatHashing::combineOptional(seed, p.defaultMode);
    seed = combine(seed, p.defaultPlan);
    seed = ChatHashing::combineOptional(seed, p.defaultModel);
    seed = ChatHashing::combineList(seed, p.defaultProviderOptions);
    seed = ChatHashing::combineList(seed, p.places());
    seed = ChatHashing::combineOptional(seed, p.memoryBudget);
    seed = ChatHashing::combineList(seed, p.disabledPluginIDs());
    seed = combine(seed, p.reflectionMode);
    seed = combine(seed, p.allowAgentScheduling);
    return combine(seed, p.allowAgentMessaging);
}

} // namespace qv
