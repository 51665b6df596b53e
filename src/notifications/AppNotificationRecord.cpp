#include "AppNotificationRecord.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

namespace qv {

namespace {

const QString kNeedsInput = QStringLiteral("needsInput");
const QString kSettled = QStringLiteral("settled");

// Request kinds were named differently by older writers; anything not known now is kept as
// a request of unknown kind rather than losing the record.
AgentInputRequestKind requestKindFromStored(const std::optional<QString>& text)
{
    if (text == u"toolApproval")
        return AgentInputRequestKind::toolApproval;
    if (text == u"question")
        return AgentInputRequestKind::question;
    return AgentInputRequestKind::unknown;
}

} // namespace

Expected<AppNotificationRecord, JSONDecodeError> AppNotificationRecord::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AppNotificationRecord record;
    record.id = r.required<QUuid>(u"id");
    record.runID = r.required<QUuid>(u"runID");
    if (auto target = r.optional<NotificationTarget>(u"target"))
        record.target = *target;
    else if (!r.hasFailed())
        record.target = {AgentRunSource::agentChat, r.required<QUuid>(u"threadID")};
    record.profileID = r.optional<QUuid>(u"profileID");
    record.routineID = r.optional<QUuid>(u"routineID");
    const auto outcome = r.required<AgentRunOutcome>(u"outcome");
    if (r.optional<QString>(u"kind") == kNeedsInput)
        record.kind = AppNotificationKind::needsInput({requestKindFromStored(r.optional<QString>(u"requestKind"))});
    else
        record.kind = AppNotificationKind::settled(outcome);
    if (auto resolution = r.optional<QString>(u"resolution"))
        record.resolution = fromTextValue<AgentInputResolution>(*resolution);
    record.createdAt = r.required<QDateTime>(u"createdAt");
    record.isRead = r.required<bool>(u"isRead");
    return r.result(std::move(record));
}

QJsonValue AppNotificationRecord::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"id", id);
    w.set(u"runID", runID);
    w.set(u"target", target);
    w.setOptional(u"profileID", profileID);
    w.setOptional(u"routineID", routineID);
    if (const auto request = kind.request()) {
        w.set(u"kind", kNeedsInput);
        w.set(u"requestKind", request->kind);
        w.set(u"outcome", AgentRunOutcome::failed);
    } else {
        w.set(u"kind", kSettled);
        w.set(u"outcome", kind.outcome().value_or(AgentRunOutcome::completed));
    }
    w.setOptional(u"resolution", resolution);
    w.set(u"createdAt", createdAt);
    w.set(u"isRead", isRead);
    return w;
}

Expected<AppNotificationArchive, JSONDecodeError> AppNotificationArchive::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AppNotificationArchive archive;
    archive.schemaVersion = r.required<qint64>(u"schemaVersion");
    archive.records = r.required<QList<AppNotificationRecord>>(u"records");
    return r.result(std::move(archive));
}

QJsonValue AppNotificationArchive::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"schemaVersion", schemaVersion);
    w.set(u"records", records);
    return w;
}

} // namespace qv
