/*
 * Asks a login shell where simctl and npx are and turns the answer into a verdict. The slow part
 * of probe runs on m_queue: it builds the script, runs it and parses the output without touching
 * members, then posts the result back to the main thread, where apply stores it. Verdict changes,
 * from a probe or from outside, pass through setVerdict.
 */
#include "SimulatorAvailability.h"

#include "SimulatorProcess.h"

#include "base/SecureRandom.h"
#include "terminal/agents/AgentAvailability.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

namespace qv {

Q_LOGGING_CATEGORY(lcSimulatorProbe, "qv.simulator.probe")

namespace {

// Closes the quotes, adds an escaped quote and opens them again, so it's becomes 'it'\''s'.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QByteArray freshTag()
{
    auto bytes = secureRandomBytes(16);
    QByteArray raw = bytes ? *bytes : QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return "qvone-" + raw.toHex();
}

// For an alias or a shell function, command -v prints something other than an absolute path, which
// counts as not found here.
std::optional<QString> executablePath(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return std::nullopt;
    return path;
}

} // namespace

SimulatorAvailability::SimulatorAvailability(QObject* parent) : SimulatorAvailability(Options{}, parent) {}

SimulatorAvailability::SimulatorAvailability(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

SimulatorAvailability::~SimulatorAvailability() = default;

SimulatorAvailability& SimulatorAvailability::shared()
{
    // Never deleted, so no destructor runs for it while the program exits.
    static SimulatorAvailability* availability = new SimulatorAvailability;
    return *availability;
}

// Each line is printed with a newline in front, so a tag starts a line even after unfinished
// output. Both places are filled in one pass, so a %1 inside the xcrun path stays as it is.
QString SimulatorAvailability::probeScript(const QByteArray& tag, const QString& xcrun)
{
    const QString t = QString::fromLatin1(tag);
    return QStringLiteral("printf '\\n%1:path:%s\\n' \"$PATH\"\n"
                          "printf '\\n%1:npx:%s\\n' \"$(command -v npx 2>/dev/null)\"\n"
                          "printf '\\n%1:simctl:%s\\n' \"$(%2 --find simctl 2>/dev/null)\"")
        .arg(t, shellQuoted(xcrun));
}

SimulatorAvailability::ProbeResult SimulatorAvailability::parseProbeOutput(const QByteArray& output, const QByteArray& tag)
{
    std::optional<QString> path, npx, simctl;
    const QByteArray marker = tag + ':';
    for (qsizetype at = output.indexOf(marker); at >= 0; at = output.indexOf(marker, at + 1)) {
        qsizetype end = output.indexOf('\n', at);
        if (end < 0)
            end = output.size();
        const QByteArray rest = output.mid(at + marker.size(), end - at - marker.size());
        // Only the first colon splits, so the colons within PATH stay in the value.
        const qsizetype colon = rest.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = rest.first(colon);
        QString value = QString::fromUtf8(rest.mid(colon + 1));
        while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
            value.remove(0, 1);
        while (!value.isEmpty() && (value.back() == u' ' || value.back() == u'\t' || value.back() == u'\r'))
            value.chop(1);
        std::optional<QString>* slot = key == "path" ? &path : key == "npx" ? &npx : key == "simctl" ? &simctl : nullptr;
        // The first value that is not empty wins; later lines with the same key change nothing.
        if (slot && !*slot && !value.isEmpty())
            *slot = value;
    }
    return ProbeResult{path, executablePath(npx), executablePath(simctl)};
}

// With both tools missing, or with the empty result of an unfinished probe, the answer is
// missingXcode, because simctl is tested first.
SimulatorAvailability::Verdict SimulatorAvailability::verdictFor(const ProbeResult& result)
{
    if (!result.simctlPath)
        return Verdict::missingXcode;
    if (!result.npxPath)
        return Verdict::missingNode;
    return Verdict::ready;
}

void SimulatorAvailability::probe(bool force)
{
    // The running test comes before `force`, so a forced call starts no second probe beside the
    // first.
    if (m_probing || (!force && m_verdict != Verdict::unknown))
        return;
    m_probing = true;
    ++m_probeRequests;
    const QString shell = m_options.shell.isEmpty() ? SimulatorTools::loginShell() : m_options.shell;
    const QString xcrun = m_options.xcrun.isEmpty() ? SimulatorTools::xcrunPath() : m_options.xcrun;
    const auto bound = m_options.bound;
    QPointer<SimulatorAvailability> self(this);
    m_queue.async([self, shell, xcrun, bound] {
        const QByteArray tag = freshTag();
        const AgentAvailability::ShellRun run = AgentAvailability::runLoginShell(shell, probeScript(tag, xcrun), bound);
        ProbeResult result;
        if (run.finished)
            result = parseProbeOutput(run.output, tag);
        else
            qCWarning(lcSimulatorProbe, "the login shell %s did not answer within %.1f s; the simulator counts as unavailable",
                      qPrintable(shell), double(bound.count()) / 1000.0);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Posted to the application because this object may be gone by then; self is tested on
            // the main thread, right before it is used.
            QMetaObject::invokeMethod(app, [self, result] {
                if (self)
                    self->apply(result);
            }, Qt::QueuedConnection);
        }
    });
}

// The paths and m_probing are set before the signal, so a listener reads the new values. New paths
// under an unchanged verdict are stored without a signal.
void SimulatorAvailability::apply(const ProbeResult& result)
{
    m_npxPath = result.npxPath;
    m_loginPATH = result.loginPATH;
    m_probing = false;
    setVerdict(verdictFor(result));
}

void SimulatorAvailability::setVerdict(Verdict verdict)
{
    if (m_verdict == verdict)
        return;
    m_verdict = verdict;
    emit verdictChanged();
}

} // namespace qv
