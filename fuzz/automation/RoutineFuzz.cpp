// routines.json elements and cadence arguments from arbitrary bytes. A decoded routine is
// written back and decoded again to the same value; an accepted cadence is one the
// scheduler can run; summaries and next runs never stop the program.
#include "automation/Routine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>

namespace {

const QDateTime kReference = QDateTime(QDate(2026, 3, 29), QTime(0, 45), Qt::UTC);

void exercise(const qv::RoutineCadence& cadence)
{
    (void)cadence.summary();
    static const QTimeZone zone("Europe/Berlin");
    const QDateTime next = cadence.nextRun(kReference, zone);
    if (!next.isValid() || next <= kReference || next > qv::RoutineCadence::latestInstant())
        std::abort();
}

std::optional<QString> argument(const QList<QByteArray>& parts, int index)
{
    if (index >= parts.size() || parts[index] == "-")
        return std::nullopt;
    return QString::fromUtf8(parts[index]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Arguments: every, at, weekdays and cron, cut at the unit separator; "-" is absent.
    const QList<QByteArray> parts = bytes.split('\x1f');
    const auto parsed = qv::RoutineCadence::parse(argument(parts, 0), argument(parts, 1), argument(parts, 2), argument(parts, 3));
    if (parsed) {
        const qv::RoutineCadence& cadence = parsed.value();
        if (cadence.isInterval()) {
            if (!(cadence.seconds() >= qv::RoutineCadence::minimumInterval && cadence.seconds() <= qv::RoutineCadence::maximumInterval))
                std::abort();
        } else {
            const auto& clock = cadence.clockValue();
            if (clock.hour < 0 || clock.hour > 23 || clock.minute < 0 || clock.minute > 59)
                std::abort();
            if (clock.weekdays && (clock.weekdays->empty() || *clock.weekdays->begin() < 1 || *clock.weekdays->rbegin() > 7))
                std::abort();
        }
        exercise(cadence);
    } else if (parsed.error().message.isEmpty()) {
        std::abort();
    }

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonArray elements = document.isArray() ? document.array() : QJsonArray{document.object()};
    for (const QJsonValue& element : elements) {
        auto routine = qv::Routine::fromJSON(element);
        if (!routine)
            continue;
        exercise(routine->cadence);
        if (routine->cadence.isInterval() && !std::isfinite(routine->cadence.seconds()))
            continue; // JSON has no form for it; only an out-of-range number reads so
        const auto again = qv::Routine::fromJSON(routine->toJSON());
        if (!again || again.value() != routine.value())
            std::abort();
    }
    return 0;
}
