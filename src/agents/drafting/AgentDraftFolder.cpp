/*
 * Provides a private, empty folder for draft turns. It tries the resolved runtime place first and,
 * if the folder cannot be made or emptied there, falls back to a place based on the app's data
 * folder. Each successful call clears what was in the folder, so nothing in it lasts from one call
 * to the next.
 */
#include "AgentDraftFolder.h"

#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "base/FileOps.h"
#include "base/PrivateRuntimeFolder.h"
#include "telemetry/log/PerfCategory.h"

#include <QDir>

namespace qv::AgentDraftFolder {

namespace {

// The folder inside `place`, private and empty.
Expected<QString, QString> prepareIn(const QString& place)
{
    const auto folder = PrivateRuntimeFolder::preparePrivateFolder(place + QLatin1Char('/') + QLatin1String(kName));
    if (!folder)
        return folder;
    // Only the entries go: the checked folder itself stays. Links inside are removed, not
    // followed.
    const QStringList entries = QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QString why;
        // One entry that cannot be removed fails the whole folder, since callers are promised an
        // empty one.
        if (!removeItemIfPresent(*folder + QLatin1Char('/') + entry, &why))
            return unexpected(QStringLiteral("could not empty %1: %2").arg(*folder, why));
    }
    return folder;
}

} // namespace

Expected<QString, QString> prepare(const QString& runtimeDir, const QString& dataFolder)
{
    const auto place = PrivateRuntimeFolder::resolve(runtimeDir, dataFolder);
    if (!place)
        return unexpected(place.error());
    const auto preferred = prepareIn(*place);
    if (preferred)
        return preferred;
    const QString fallbackPlace = PrivateRuntimeFolder::places({}, dataFolder).constLast();
    // The fallback is the place that just failed, so trying again would gain nothing.
    if (*place == fallbackPlace)
        return preferred;
    qCWarning(Perf::logger(PerfCategory::chat), "agent draft folder: %s; using the one in %s instead",
              qUtf8Printable(preferred.error()), qUtf8Printable(fallbackPlace));
    // The data folder may not exist yet, and the fallback place depends on it.
    if (auto made = ensureDirectoryPath(dataFolder, true); !made)
        return unexpected(made.error().message);
    if (auto ready = PrivateRuntimeFolder::preparePrivateFolder(fallbackPlace); !ready)
        return unexpected(ready.error());
    return prepareIn(fallbackPlace);
}

Expected<QString, QString> prepare()
{
    const auto data = AppFlavor::current().supportDirectory();
    if (!data)
        return unexpected(data.error().message);
    // An unset variable reads as an empty string.
    return prepare(qEnvironmentVariable("XDG_RUNTIME_DIR"), *data);
}

} // namespace qv::AgentDraftFolder
