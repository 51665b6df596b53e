/*
 * Runs the start-up sequence in the constructor and supplies the small helpers that decide the
 * analytics key and compose the start-up line. The delegate is built first, and its launch method
 * is not called here. The flavour and bundle settings then feed both the analytics set-up and the
 * line written at the end.
 */
#include "QuorvantelOneApp.h"

#include "account/AuthAPI.h"
#include "account/AuthEnvironment.h"
#include "base/BundleSettings.h"
#include "app/shell/TerminationSignal.h"
#include "telemetry/Perf.h"
#include "telemetry/analytics/Analytics.h"

#include <QTimer>

#include <cstdio>

namespace qv {

QuorvantelOneApp::QuorvantelOneApp(Options options, QObject* parent)
    : QObject(parent), m_delegate(new AppDelegate(std::move(options.delegate), this))
{
    // Telemetry first, so the "app.launch" interval covers the rest of start-up.
    Perf::bootstrap();
    m_flavor = AppFlavor::current();

    const BundleSettings& bundle = BundleSettings::main();
    const std::optional<QString> key = analyticsKey(bundle);
    const QString version = AuthAPI::appVersion();

    // The backend is installed before the launch event is captured, and it receives a key only
    // when the flavour allows one.
    Analytics::install(analyticsOn(m_flavor, key) ? key : std::nullopt, m_flavor, version);
    Analytics::capture(AnalyticsEvent::appLaunched,
                       {{QStringLiteral("flavor"), AnalyticsValue::string(m_flavor.rawValue())},
                        {QStringLiteral("debug"), AnalyticsValue::boolean(false)}});

    // Queued rather than called, so the block runs after this constructor has returned and events
    // are being processed.
    if (options.startupBlock)
        QTimer::singleShot(0, this, std::move(options.startupBlock));

    connect(TerminationSignal::install(), &TerminationSignal::terminationRequested, this,
            &QuorvantelOneApp::terminationRequested);

    // The performance flavour has no data folder; the program entry refuses it before here.
    const QString dataFolder = m_flavor.supportDirectory().value_or(QString());
    const QByteArray line = startupLine(m_flavor.windowTitle(), AuthEnvironment::fromBundle(bundle), dataFolder);
    if (options.writeStandardError) {
        options.writeStandardError(line);
    } else {
        // Written by byte count from the UTF-8 buffer, then flushed so the line appears at once
        // even if the stream is buffered.
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

std::optional<QString> QuorvantelOneApp::analyticsKey(const BundleSettings& bundle)
{
    const std::optional<QString> text = bundle.text(QStringLiteral("QVOnePostHogKey"));
    if (!text)
        return std::nullopt;
    // A setting of only spaces trims to nothing and counts as no key, while " abc " gives "abc".
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool QuorvantelOneApp::analyticsOn(AppFlavor flavor, const std::optional<QString>& key)
{
    return flavor == AppFlavor::standard && key.has_value();
}

QByteArray QuorvantelOneApp::startupLine(const QString& windowTitle, const AuthEnvironment& auth, const QString& dataFolder)
{
    const QString line = windowTitle + QStringLiteral(" \u00B7 ") + auth.displaySummary() + QStringLiteral(" \u00B7 data ")
                         + dataFolder + QLatin1Char('\n');
    // With title "One", summary "S" and folder "/d" the text is "One · S · data /d" and a newline.
    return line.toUtf8();
}

} // namespace qv
