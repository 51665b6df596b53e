/*
 * Finds resumable conversations by the names of their transcript files, without opening one. Two
 * walkers do the work: one lists a single folder level for Claude Code, the other descends a whole
 * tree for Codex, and both stop once their callback answers true. The single-id checks use that to
 * end early, while the callbacks in index() answer false throughout so that the walks go on and
 * collect the ids. indexInBackground() runs index() on a queue and posts the result through the
 * application object.
 */
#include "terminal/session/AgentResumeTranscripts.h"

#include "app/store/JSONCodec.h"
#include "base/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <memory>

namespace qv {

namespace fs = std::filesystem;

namespace {

// Uses Qt's file name encoding, the reverse of nameOf(), so that paths survive the trip between Qt
// and the standard library.
fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString nameOf(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
}

bool isHidden(const QString& name)
{
    return name.startsWith(QLatin1Char('.'));
}

QString lowerID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

const QString kTranscriptSuffix = QStringLiteral(".jsonl");
constexpr qsizetype kUuidLength = 36;

// Calls `visit` with every non-hidden entry directly inside `folder` until it answers true.
template <class Visit>
bool anyEntry(const QString& folder, Visit visit)
{
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened sets ec and skips the loop; an error midway ends the walk,
    // which then answers false.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (isHidden(nameOf(it->path())))
            continue;
        if (visit(*it))
            return true;
    }
    return false;
}

// Calls `visit` with the lower-cased name of every non-hidden item anywhere below `root`
// until it answers true. Hidden folders are not entered, links to folders not followed.
template <class Visit>
bool anyNameBelow(const QString& root, Visit visit)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(toPath(root), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const QString name = nameOf(it->path());
        if (isHidden(name)) {
            // Must come before the increment, which would otherwise step into the hidden folder.
            it.disable_recursion_pending();
            continue;
        }
        if (visit(name.toLower()))
            return true;
    }
    return false;
}

// The id of a Codex transcript name ("rollout-2025-01-01T10-00-00-<id>.jsonl"), lower-cased.
std::optional<QUuid> codexID(const QString& lowerName)
{
    // The tail is 36 + 6 = 42 characters, and a dash must stand right before it. In a 70-character
    // name the dash is at index 27 and the id is read from index 28.
    const qsizetype tail = kUuidLength + kTranscriptSuffix.size();
    if (!lowerName.endsWith(kTranscriptSuffix) || lowerName.size() < tail + 1 || lowerName.at(lowerName.size() - tail - 1) != QLatin1Char('-'))
        return std::nullopt;
    return parseUUID(QStringView(lowerName).mid(lowerName.size() - tail, kUuidLength));
}

} // namespace

AgentResumeTranscripts AgentResumeTranscripts::forHome(const QString& home)
{
    const QDir dir(home);
    return {dir.filePath(QStringLiteral(".claude/projects")), dir.filePath(QStringLiteral(".codex/sessions"))};
}

AgentResumeTranscripts AgentResumeTranscripts::forCurrentUser()
{
    return forHome(QDir::homePath());
}

bool AgentResumeTranscripts::hasClaudeTranscript(const QUuid& id) const
{
    const fs::path name = toPath(lowerID(id) + kTranscriptSuffix);
    return anyEntry(claudeProjects, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        // The overload with an error code returns false on failure instead of throwing, so an
        // entry that is no folder simply does not match.
        return fs::exists(entry.path() / name, ec);
    });
}

bool AgentResumeTranscripts::hasCodexTranscript(const QUuid& id) const
{
    // The leading dash makes the id a whole last part of the name, the same condition codexID()
    // checks.
    const QString suffix = QLatin1Char('-') + lowerID(id) + kTranscriptSuffix;
    return anyNameBelow(codexSessions, [&](const QString& lowerName) { return lowerName.endsWith(suffix); });
}

AgentResumeIndex AgentResumeTranscripts::index() const
{
    AgentResumeIndex out;
    anyEntry(claudeProjects, [&](const fs::directory_entry& project) {
        // A project may be a link to a folder: it is read, one level, like any other.
        anyEntry(QFile::decodeName(QByteArray::fromStdString(project.path().native())), [&](const fs::directory_entry& file) {
            const QString name = nameOf(file.path());
            if (name.size() == kUuidLength + kTranscriptSuffix.size() && name.endsWith(kTranscriptSuffix)) {
                const QString stem = name.left(kUuidLength);
                const std::optional<QUuid> id = parseUUID(stem);
                // Only the lower-case spelling counts, because hasClaudeTranscript() builds its
                // file name that way and both must agree.
                if (id && stem == lowerID(*id))
                    out.claude.insert(*id);
            }
            return false;
        });
        return false;
    });
    anyNameBelow(codexSessions, [&](const QString& lowerName) {
        if (const auto id = codexID(lowerName))
            out.codex.insert(*id);
        return false;
    });
    return out;
}

void AgentResumeTranscripts::indexInBackground(QObject* context, std::function<void(AgentResumeIndex)> done) const
{
    // The queue's thread finishes the walk and ends by itself once the handle is gone.
    SerialQueue queue(QByteArrayLiteral("com.quorvantel.one.resume-index"));
    // Copies the two folder paths, so the walk does not depend on this object staying alive.
    queue.async([transcripts = *this, target = QPointer<QObject>(context), done = std::move(done)]() mutable {
        AgentResumeIndex index = transcripts.index();
        // Without an application object there is nowhere to post the result, and it is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [target, done = std::move(done), index = std::move(index)]() mutable {
                if (target)
                    done(std::move(index));
            }, Qt::QueuedConnection);
    });
}

} // namespace qv
