#include "ClaudeSettings.h"

#include "base/AppFlavor.h"
#include "base/NormalizedRoot.h"
#include "base/PrivateRuntimeFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace qv {

namespace {

// Folders of the home folder that hold keys, tokens and other tools' credentials.
const char* const kHomeSecretFolders[] = {".gnupg", ".config", ".local/share/keyrings", ".docker", ".kube"};

// Entries of the data folder denied by name, so that a store file made after the turn
// was built (a fresh SQLite journal, a first save) is closed too.
const char* const kDataFolderNames[] = {
    "Agents", "chat-attachments", "chat", "tmp", "session-transcripts", "performance-metrics", "perf",
    "workspaces.json", "agents.json", "messages.json", "notifications.json", "routines.json", "prompts.json",
    "chats.sqlite3", "chats.sqlite3-wal", "chats.sqlite3-shm", "chats.sqlite3-journal", "chats.json",
    "archived-chats.json", "session.json", "session.previous.json"};
// And by kind: stores, their temporary siblings, sealed files and their keys, sockets.
const char* const kDataFolderPatterns[] = {"*.json*", "*.jsonl", "*.sqlite3*", "*.enc", "*.key", "*.sock"};

QString uuidName(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

bool isPatternCharacter(QChar c)
{
    switch (c.unicode()) {
    case ',': case '(': case ')': case '*': case '?': case '[': case ']': case '\\':
        return true;
    default:
        return false;
    }
}

// `path` without its leading "/", each pattern character made a one-character wildcard:
// the rule then still covers the path, and a few more names beside it.
QString denyPattern(const QString& path)
{
    QString out = path.mid(1);
    for (QChar& c : out) {
        if (isPatternCharacter(c))
            c = QLatin1Char('?');
    }
    return out;
}

bool isInside(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Whether a one-component glob of our own ("*" any run, "?" one character) matches `name`.
bool globMatches(QStringView pattern, QStringView name)
{
    if (pattern.isEmpty())
        return name.isEmpty();
    if (pattern.front() == QLatin1Char('*'))
        return globMatches(pattern.mid(1), name) || (!name.isEmpty() && globMatches(pattern, name.mid(1)));
    if (name.isEmpty())
        return false;
    return (pattern.front() == QLatin1Char('?') || pattern.front() == name.front()) && globMatches(pattern.mid(1), name.mid(1));
}

// One denied place: a path (made safe for a rule when it becomes one), optionally followed
// by a glob of our own for the names inside it, used as written.
struct DeniedPlace {
    QString path;
    QString glob;
};

// Collects what one folder keeps closed.
//
// A folder that holds something the turn keeps cannot be denied whole, since a deny rule
// beats every allow rule; its other entries are denied instead. Each is denied by the
// shortest prefix of its name that no kept name starts with ("3F*" beside a kept
// "2A91…"), which keeps the list short in a folder of hundreds of thread folders and also
// closes entries made later under the same prefix.
class Fence {
public:
    explicit Fence(QList<DeniedPlace>& out) : m_out(out) {}

    // Closes `folder` as given and as resolved, all but `kept` (resolved paths that stay
    // open; every folder on the way to one is closed entry by entry instead). `names` and
    // `globs` are closed in the folder itself even when nothing of that name exists yet.
    void close(const QString& folder, const QStringList& kept, const QStringList& names = {},
               const QStringList& globs = {})
    {
        const QString resolved = normalizedRoot(folder);
        if (resolved.isEmpty() || resolved == QLatin1String("/"))
            return;
        QStringList inside;
        for (const QString& path : kept) {
            if (path == resolved)
                return; // the turn's own folder: open whole
            if (isInside(path, resolved))
                inside.append(path);
        }
        m_resolved = resolved;
        m_given = QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QString();
        if (inside.isEmpty())
            deny(resolved);
        else
            walk(resolved, inside, names, globs);
    }

private:
    void walk(const QString& folder, const QStringList& kept, const QStringList& extraNames, const QStringList& globs)
    {
        // The names on the way to what is kept.
        QStringList open;
        for (const QString& path : kept) {
            const QString name = path.mid(folder.size() + 1).section(QLatin1Char('/'), 0, 0);
            if (!open.contains(name))
                open.append(name);
        }
        for (const QString& name : open) {
            const QString child = folder + QLatin1Char('/') + name;
            if (kept.contains(child))
                continue;
            QStringList below;
            for (const QString& path : kept) {
                if (isInside(path, child))
                    below.append(path);
            }
            walk(child, below, {}, {});
        }

        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name);
        for (const QString& name : extraNames) {
            if (!names.contains(name))
                names.append(name);
        }
        QSet<QString> denied;
        for (const QString& name : names) {
            if (open.contains(name))
                continue;
            const DeniedPlace place = covering(folder, name, open);
            if (!denied.contains(place.path + QLatin1Char('/') + place.glob)) {
                denied.insert(place.path + QLatin1Char('/') + place.glob);
                deny(place.path, place.glob);
            }
        }
        for (const QString& glob : globs) {
            if (std::none_of(open.begin(), open.end(), [&](const QString& name) { return globMatches(glob, name); }))
                deny(folder, glob);
        }
    }

    // `name` in `folder` by the shortest prefix that no open name starts with; by its whole
    // name when every shorter prefix leads to an open one or the prefix would hold a pattern
    // character. (A name that only its pattern characters tell apart from an open one may
    // then close that one too: closed, never open, is the side to err on.)
    static DeniedPlace covering(const QString& folder, const QString& name, const QStringList& open)
    {
        for (qsizetype length = 1; length <= name.size(); ++length) {
            const QString prefix = name.left(length);
            if (isPatternCharacter(name.at(length - 1)))
                break;
            if (std::none_of(open.begin(), open.end(), [&](const QString& o) { return o.startsWith(prefix); }))
                return {folder, prefix + QLatin1Char('*')};
        }
        return {folder + QLatin1Char('/') + name, {}};
    }

    void deny(const QString& path, const QString& glob = {})
    {
        m_out.append({path, glob});
        if (!m_given.isEmpty() && m_given != m_resolved)
            m_out.append({m_given + path.mid(m_resolved.size()), glob});
    }

    QList<DeniedPlace>& m_out;
    QString m_resolved;
    QString m_given;
};

// `<folder>/<name>` with the entry's name as it is on disk when one matches `name`
// regardless of letter case, so a home folder named in lower case is still found.
QString entryNamed(const QString& folder, const QString& name)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + entry;
    }
    return folder + QLatin1Char('/') + name;
}

template <size_t N>
QStringList latin1List(const char* const (&items)[N])
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromLatin1(item));
    return out;
}

} // namespace

ClaudeDenyPlaces ClaudeDenyPlaces::current(std::optional<QUuid> agentID, std::optional<QUuid> threadID)
{
    ClaudeDenyPlaces places;
    places.homeFolder = QDir::homePath();
    places.dataFolder = AppFlavor::current().supportDirectory().value_or(QString());
    places.runtimeFolders = PrivateRuntimeFolder::places(qEnvironmentVariable("XDG_RUNTIME_DIR"), places.dataFolder);
    places.agentID = agentID;
    places.threadID = threadID;
    return places;
}

namespace ClaudeSettings {

const QStringList& readTools()
{
    static const QStringList tools = latin1List({"Read", "Glob", "Grep"});
    return tools;
}

const QStringList& writeTools()
{
    static const QStringList tools = latin1List({"Write", "Edit", "MultiEdit"});
    return tools;
}

const QStringList& anywhereReadRules()
{
    static const QStringList rules = [] {
        QStringList out;
        for (const QString& tool : readTools())
            out.append(tool + QStringLiteral("(//**)"));
        return out;
    }();
    return rules;
}

const QStringList& secretFileDenyRules()
{
    static const QStringList rules = latin1List({"Read(//**/.env)", "Read(//**/.env.*)", "Read(//**/*.pem)",
                                                 "Read(//**/*.key)", "Read(//**/*.enc)", "Read(//**/*credential*)",
                                                 "Read(//**/.netrc)", "Read(//**/.pgpass)", "Read(//**/.ssh/**)",
                                                 "Read(//**/.aws/**)"});
    return rules;
}

bool holdsPatternCharacter(const QString& path)
{
    return std::any_of(path.begin(), path.end(), isPatternCharacter);
}

QStringList uniqueRoots(const QStringList& folders)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QString root = normalizedRoot(folder);
        if (root.isEmpty() || root == QLatin1String("/") || seen.contains(root))
            continue;
        seen.insert(root);
        out.append(root);
    }
    return out;
}

QStringList pathRules(const QStringList& tools, const QStringList& folders)
{
    QStringList out;
    for (const QString& root : uniqueRoots(folders)) {
        if (holdsPatternCharacter(root))
            continue;
        const QString pattern = QStringLiteral("(//") + root.mid(1) + QStringLiteral("/**)");
        for (const QString& tool : tools)
            out.append(tool + pattern);
    }
    return out;
}

QStringList readRules(const QString& workingDirectory, const QStringList& roots, bool agentTurn)
{
    if (agentTurn)
        return anywhereReadRules();
    return pathRules(readTools(), QStringList{workingDirectory} + roots);
}

QStringList denyRules(const ClaudeDenyPlaces& places, const QString& workingDirectory,
                      const QStringList& additionalDirectories, bool agentTurn)
{
    QList<DeniedPlace> denied;
    Fence fence(denied);

    // What of the data folder this turn keeps.
    QStringList dataKept;
    const QString data = normalizedRoot(places.dataFolder);
    if (!data.isEmpty() && data != QLatin1String("/")) {
        if (places.agentID)
            dataKept.append(entryNamed(data + QStringLiteral("/Agents"), uuidName(*places.agentID)));
        if (places.threadID)
            dataKept.append(entryNamed(data + QStringLiteral("/chat-attachments"), uuidName(*places.threadID)));
        const QString working = normalizedRoot(workingDirectory);
        if (isInside(working, data))
            dataKept.append(working);
        fence.close(places.dataFolder, dataKept, latin1List(kDataFolderNames), latin1List(kDataFolderPatterns));
    }

    const QStringList kept = uniqueRoots(QStringList{workingDirectory} + additionalDirectories) + dataKept;
    for (const QString& runtime : places.runtimeFolders)
        fence.close(runtime, kept);
    if (!places.homeFolder.isEmpty()) {
        for (const char* secret : kHomeSecretFolders)
            fence.close(places.homeFolder + QLatin1Char('/') + QLatin1String(secret), kept);
    }

    QStringList out;
    if (agentTurn)
        out = secretFileDenyRules();
    QSet<QString> seen(out.begin(), out.end());
    for (const DeniedPlace& place : denied) {
        QString pattern = QStringLiteral("(//") + denyPattern(place.path);
        if (!place.glob.isEmpty())
            pattern += QLatin1Char('/') + place.glob;
        for (const char* tool : {"Read", "Edit"}) {
            const QString rule = QLatin1String(tool) + pattern;
            for (const QString& form : {QString(rule + QLatin1Char(')')), QString(rule + QStringLiteral("/**)"))}) {
                if (!seen.contains(form)) {
                    seen.insert(form);
                    out.append(form);
                }
            }
        }
    }
    return out;
}

QString build(const QString& permissionMode, const QString& workingDirectory, const QStringList& additionalDirectories,
              bool agentTurn, const ClaudeDenyPlaces& places)
{
    const bool planning = permissionMode == QLatin1String("plan");
    const QStringList roots = uniqueRoots(additionalDirectories);
    QStringList allow = readRules(workingDirectory, roots, agentTurn);
    if (!planning)
        allow += pathRules(writeTools(), QStringList{workingDirectory} + roots);

    QJsonObject permissions;
    permissions.insert(QStringLiteral("allow"), QJsonArray::fromStringList(allow));
    const QStringList deny = denyRules(places, workingDirectory, additionalDirectories, agentTurn);
    if (!deny.isEmpty())
        permissions.insert(QStringLiteral("deny"), QJsonArray::fromStringList(deny));
    if (planning || permissionMode == QLatin1String("acceptEdits"))
        permissions.insert(QStringLiteral("defaultMode"), permissionMode);
    if (!roots.isEmpty())
        permissions.insert(QStringLiteral("additionalDirectories"), QJsonArray::fromStringList(roots));

    QJsonObject document;
    document.insert(QStringLiteral("permissions"), permissions);
    if (!planning && !roots.isEmpty()) {
        document.insert(QStringLiteral("sandbox"),
                        QJsonObject{{QStringLiteral("filesystem"),
                                     QJsonObject{{QStringLiteral("allowWrite"), QJsonArray::fromStringList(roots)}}}});
    }
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        return QStringLiteral("{\"permissions\":{}}");
    return QString::fromUtf8(json);
}

} // namespace ClaudeSettings

} // namespace qv
