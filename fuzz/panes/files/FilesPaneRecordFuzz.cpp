// Any bytes either fail to decode as a files pane payload or give a snapshot whose sanitized
// copy holds only safe paths, once each, ascending, within the entry limits, with a selection
// among its open paths; sanitizing again changes nothing. Raw lines are sanitized as paths too,
// so NULs and lone surrogates reach the path test that JSON would rarely carry.
#include "panes/store/FilesPaneSnapshot.h"
#include "session/SessionPaneRecordCodec.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

#include <cstdlib>

namespace {

void check(const qv::FilesPaneSnapshot& snapshot)
{
    using qv::FilesPaneSnapshot;
    const FilesPaneSnapshot clean = snapshot.sanitized();
    const auto wellFormed = [](const QStringList& paths, qsizetype limit) {
        if (paths.size() > limit || paths.size() != qsizetype(QSet<QString>(paths.cbegin(), paths.cend()).size()))
            return false;
        QStringList sorted = paths;
        FilesPaneSnapshot::sortAscending(sorted);
        return sorted == paths
            && std::all_of(paths.cbegin(), paths.cend(), [](const QString& p) { return FilesPaneSnapshot::isSafeRelativePath(p); });
    };
    if (!wellFormed(clean.expandedPaths, FilesPaneSnapshot::kMaxExpandedPaths)
        || !wellFormed(clean.openDocumentPaths, FilesPaneSnapshot::kMaxOpenPaths))
        std::abort();
    if (clean.selectedDocumentPath && !clean.openDocumentPaths.contains(*clean.selectedDocumentPath))
        std::abort();
    if (clean.sanitized() != clean)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (const auto decoded = qv::decodeFilesPaneSnapshot(document.object()))
        check(*decoded);
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    check(qv::FilesPaneSnapshot{{}, {}, lines, lines, lines.value(0), {}});
    return 0;
}
