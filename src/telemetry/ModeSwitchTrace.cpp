/*
 * Keeps at most one open trace in process-wide state and turns it into a JSON report when it
 * closes. Opening a trace posts a probe to the event loop and arms a settle timer; phases,
 * timings, notes and body counts then add to whichever trace is open and are dropped when there is
 * none. Closing, by the timer or by the next opening, takes the state out, ends the signpost
 * intervals still held and writes the line synchronously.
 */
#include "ModeSwitchTrace.h"

#include "Perf.h"
#include "PerfSink.h"
#include "base/NumericClamp.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <optional>

#include <unistd.h>

namespace qv {

namespace {

struct Session {
    QString from;
    QString to;
    QString reason;
    uint64_t startedAt = 0;
    std::optional<PerfToken> applyToken;
    std::optional<PerfToken> settleToken;
    // Moved by named marks but not by turn probes, so a turn that runs between two marks does not
    // shorten the second one.
    uint64_t lastMarkAt = 0;
    uint64_t lastPhaseAt = 0; // the latest phase of either kind; 0 while there is none
    QList<ModeSwitchTrace::Phase> phases;
    QMap<QString, int64_t> bodies;
    QMap<QString, double> bodyMs;
    QMap<QString, QString> notes;
    int64_t turns = 0;
    // The pending settle item, by the serial it was armed with; cancelling clears it.
    std::optional<uint64_t> finishWork;
};

std::optional<Session> g_open;
// Grows with each trace opened, which lets a timer tell its own trace from a later one.
uint64_t g_serial = 0;
ModeSwitchTrace::Clock g_clock = &Perf::uptimeNanoseconds;

double millisecondsBetween(uint64_t from, uint64_t to)
{
    // The unsigned difference is read as signed, so a reading 2,000,000 ns before the start gives
    // -2.0 ms instead of a huge number.
    return double(int64_t(to - from)) / 1e6;
}

int64_t roundedMs(double ms)
{
    return clampToInt64(std::round(ms));
}

void appendString(QByteArray& out, QStringView text)
{
    out.append('"');
    PerfSink::appendJsonEscaped(out, text);
    out.append('"');
}

// An infinite or NaN value is written as 0.00, because JSON has no number for either.
void appendFixed(QByteArray& out, double value)
{
    // Locale-independent, unlike printf once the application has set the user's locale.
    out.append(QByteArray::number(std::isfinite(value) ? value : 0.0, 'f', 2));
}

void writeWhole(const QByteArray& text)
{
    const char* data = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        // One call may accept only part of the text, so the pointer and the remaining length
        // advance by what was taken.
        const ssize_t n = ::write(STDERR_FILENO, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; retrying it could loop forever.
        if (n <= 0)
            return; // the line is lost, nothing else
        data += n;
        left -= n;
    }
}

// Queued even when called on the main thread, so the work runs in a later turn of the loop.
// Without an application object it is dropped.
void postToMainLoop(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace

void ModeSwitchTrace::setClock(Clock clock)
{
    g_clock = clock ? clock : &Perf::uptimeNanoseconds;
}

void ModeSwitchTrace::begin(QStringView from, QStringView to, QStringView reason)
{
    if (Perf::level() == 0)
        return;
    // Must come before the new session is stored, because closing works on whatever g_open holds.
    if (g_open)
        finish(u"superseded");

    Session session;
    session.from = from.toString();
    session.to = to.toString();
    session.reason = reason.toString();
    session.startedAt = g_clock();
    session.lastMarkAt = g_clock();
    session.settleToken = Perf::begin(PerfSignpostID::modeSwitchSettle,
                                      {{QStringLiteral("from"), session.from},
                                       {QStringLiteral("to"), session.to},
                                       {QStringLiteral("reason"), session.reason}});
    const uint64_t serial = ++g_serial;
    session.finishWork = serial;
    g_open = std::move(session);

    postToMainLoop(&ModeSwitchTrace::turnProbe);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The timer of a superseded trace still fires, and the serial check makes it harmless. If
        // trace 1 is replaced after 100 ms, its timer finds serial 2 at 220 ms and does nothing;
        // trace 2 settles at about 320 ms.
        QTimer::singleShot(kSettleDelayMs, Qt::PreciseTimer, app, [serial] {
            if (g_open && g_open->finishWork == serial)
                finish(u"settled");
        });
    }
}

void ModeSwitchTrace::turnProbe()
{
    // Never cancelled: a probe of a superseded trace counts on whichever trace is open now.
    if (!g_open)
        return;
    const uint64_t now = g_clock();
    const int64_t turn = ++g_open->turns;
    g_open->phases.append(Phase{QStringLiteral("turn-") + QString::number(turn),
                                millisecondsBetween(g_open->startedAt, now)});
    g_open->lastPhaseAt = now;
    // The probe that counts turn 1 posts one more; that one counts turn 2 and posts nothing.
    if (turn <= 1)
        postToMainLoop(&ModeSwitchTrace::turnProbe);
}

uint64_t ModeSwitchTrace::applyWillRun(QStringView mode)
{
    if (!g_open)
        begin(mode, mode, u"apply");
    // Checked again because begin opens nothing at level 0.
    if (g_open)
        g_open->applyToken = Perf::begin(PerfSignpostID::modeSwitch);
    return g_clock();
}

void ModeSwitchTrace::applyDidRun(uint64_t startedAt)
{
    const double ms = millisecondsBetween(startedAt, g_clock());
    // The token is gone if the body itself began another trace, since closing the old one ended
    // it. The time is then still added to the new trace.
    if (g_open && g_open->applyToken) {
        Perf::end(*g_open->applyToken, {{QStringLiteral("ms"), roundedMs(ms)}});
        g_open->applyToken.reset();
    }
    addTiming(u"apply", ms);
}

void ModeSwitchTrace::markPhase(QStringView name)
{
    if (!g_open)
        return;
    const uint64_t now = g_clock();
    // Marks 10 ms and 25 ms after begin are stored as 10 and 15, while lastPhaseAt keeps the
    // absolute moment.
    g_open->phases.append(Phase{name.toString(), millisecondsBetween(g_open->lastMarkAt, now)});
    g_open->lastMarkAt = now;
    g_open->lastPhaseAt = now;
}

void ModeSwitchTrace::addTiming(QStringView name, double ms)
{
    // A missing name starts at 0, so timings of 3 and 4 ms under one name give 7.
    if (g_open)
        g_open->bodyMs[name.toString()] += ms;
}

void ModeSwitchTrace::note(QStringView key, QStringView value)
{
    // A repeated key replaces the earlier text.
    if (g_open)
        g_open->notes.insert(key.toString(), value.toString());
}

bool ModeSwitchTrace::isActive()
{
    return g_open.has_value();
}

void ModeSwitchTrace::countBody(const char* name)
{
    if (g_open)
        ++g_open->bodies[QString::fromUtf8(name)];
}

void ModeSwitchTrace::finish(QStringView how)
{
    if (!g_open)
        return;
    Session session = std::move(*g_open);
    // Moving from an optional leaves it engaged; this reset is what marks the trace closed.
    g_open.reset();
    session.finishWork.reset();

    const uint64_t now = g_clock();
    if (session.applyToken)
        Perf::end(*session.applyToken);
    const double settleMs = millisecondsBetween(session.startedAt, now);
    if (session.settleToken) {
        Perf::end(*session.settleToken,
                  {{QStringLiteral("ms"), roundedMs(settleMs)}, {QStringLiteral("reason"), how.toString()}});
    }

    Report report;
    report.from = session.from;
    report.to = session.to;
    report.reason = session.reason;
    report.finish = how.toString();
    // Read before bodyMs is moved into the report below.
    report.applyMs = session.bodyMs.value(QStringLiteral("apply"), 0.0);
    report.settleMs = settleMs;
    // With the last phase at 130 ms this is 130, over the redline, even though settleMs is about
    // 220.
    report.answeredMs = session.lastPhaseAt ? millisecondsBetween(session.startedAt, session.lastPhaseAt) : 0.0;
    report.turns = session.turns;
    report.phases = std::move(session.phases);
    report.bodies = std::move(session.bodies);
    report.bodyMs = std::move(session.bodyMs);
    report.notes = std::move(session.notes);
    writeWhole(report.line());
}

QByteArray ModeSwitchTrace::Report::json() const
{
    QByteArray out;
    // Only a size estimate: four entries reserve 448 bytes, and longer text still grows the array.
    out.reserve(256 + 48 * (phases.size() + bodies.size() + bodyMs.size() + notes.size()));
    out.append("{\"from\":");
    appendString(out, from);
    out.append(",\"to\":");
    appendString(out, to);
    out.append(",\"reason\":");
    appendString(out, reason);
    out.append(",\"finish\":");
    appendString(out, finish);
    out.append(",\"applyMs\":");
    appendFixed(out, applyMs);
    out.append(",\"settleMs\":");
    appendFixed(out, settleMs);
    out.append(",\"turns\":");
    out.append(QByteArray::number(qlonglong(turns)));
    out.append(",\"overAckRedline\":");
    out.append(overAckRedline() ? "true" : "false");

    out.append(",\"phases\":[");
    for (qsizetype i = 0; i < phases.size(); ++i) {
        out.append(i ? ",{\"n\":" : "{\"n\":");
        appendString(out, phases[i].name);
        out.append(",\"ms\":");
        appendFixed(out, phases[i].ms);
        out.append('}');
    }
    out.append("],\"bodies\":[");
    bool first = true;
    // QMap iterates in key order, so the output order does not depend on which view was counted
    // first.
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it, first = false) {
        out.append(first ? "{\"n\":" : ",{\"n\":");
        appendString(out, it.key());
        out.append(",\"count\":");
        out.append(QByteArray::number(qlonglong(it.value())));
        out.append(",\"ms\":");
        // Filled from a timing of the same name, 0.00 when there is none.
        appendFixed(out, bodyMs.value(it.key(), 0.0));
        out.append('}');
    }
    out.append("],\"timings\":{");
    first = true;
    for (auto it = bodyMs.cbegin(); it != bodyMs.cend(); ++it, first = false) {
        if (!first)
            out.append(',');
        appendString(out, it.key());
        out.append(':');
        appendFixed(out, it.value());
    }
    out.append("},\"notes\":{");
    first = true;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it, first = false) {
        if (!first)
            out.append(',');
        appendString(out, it.key());
        out.append(':');
        appendString(out, it.value());
    }
    out.append("}}");
    return out;
}

QByteArray ModeSwitchTrace::Report::line() const
{
    return QByteArrayLiteral("QVONE_MODE_SWITCH ") + json() + '\n';
}

} // namespace qv
