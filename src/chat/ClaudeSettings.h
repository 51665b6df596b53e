#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

// The folders no Claude Code turn may read or edit, whatever its folders and mode: the
// data folder (other agents' homes, chats, tokens), the private runtime folders (the hook
// listener's token files) and the secret folders of the home folder (~/.gnupg, ~/.config,
// ~/.local/share/keyrings, ~/.docker, ~/.kube). A turn keeps what it needs of them: the
// running agent's home (<data>/Agents/<agent>), its thread's attachment folder
// (<data>/chat-attachments/<thread>), its working folder when that lies in the data
// folder, and any of its own folders that lie in one of the others.
struct ClaudeDenyPlaces {
    QString homeFolder;
    // Empty when this flavour has none.
    QString dataFolder;
    QStringList runtimeFolders;
    std::optional<QUuid> agentID;
    std::optional<QUuid> threadID;

    // This process's home, data folder and runtime folders.
    static ClaudeDenyPlaces current(std::optional<QUuid> agentID, std::optional<QUuid> threadID);
};

// Claude Code's permission settings for one chat turn, passed inline after "--settings",
// and the permission rules the command line's allowed-tool list shares with it.
//
// A rule is a tool name and a path pattern: Read(//home/dev/app/**) for the folder
// /home/dev/app. Rules are matched as glob patterns and the allowed-tool list is one
// comma-separated argument, so a folder whose path holds a pattern or list character
// ("," "(" ")" "*" "?" "[" "]" "\") builds no allow rule at all: the folder "x/**),Bash(*"
// would otherwise add a shell rule and "*" would open its whole parent. Such a folder is
// granted only as an additional directory. Deny rules stand alone in the settings and
// only widen under a pattern, so there those characters become "?".
namespace ClaudeSettings {

// "Read", "Glob", "Grep".
const QStringList& readTools();
// "Write", "Edit", "MultiEdit".
const QStringList& writeTools();
// Each read tool over the whole disk: "Read(//**)", "Glob(//**)", "Grep(//**)".
const QStringList& anywhereReadRules();
// The ten secret-file deny rules of agent turns, in order.
const QStringList& secretFileDenyRules();

// Whether `path` holds a character that would change what a rule over it means.
bool holdsPatternCharacter(const QString& path);

// Each folder through normalizedRoot; empty results, the disk root and repeats dropped,
// first occurrences kept in order.
QStringList uniqueRoots(const QStringList& folders);
// For each unique root, each tool over "//<root>/**", root by root. The disk root and
// folders holding a pattern character give none.
QStringList pathRules(const QStringList& tools, const QStringList& folders);
// The read-anywhere rules for an agent turn; else the read tools over the working
// directory followed by `roots`.
QStringList readRules(const QString& workingDirectory, const QStringList& roots, bool agentTurn);
// Read and Edit rules over everything `places` keeps closed to this turn, as given and as
// resolved, after the secret-file rules of an agent turn. Folders are listed as they are
// now; the stores' own file names are denied whether they exist yet or not.
QStringList denyRules(const ClaudeDenyPlaces& places, const QString& workingDirectory,
                      const QStringList& additionalDirectories, bool agentTurn);

// The settings document as compact JSON with sorted keys: "permissions" (allow; deny;
// "defaultMode" "plan" or "acceptEdits"; "additionalDirectories" when there are any) and,
// unless planning, "sandbox.filesystem.allowWrite" over the additional directories.
// Never fails.
QString build(const QString& permissionMode, const QString& workingDirectory, const QStringList& additionalDirectories,
              bool agentTurn, const ClaudeDenyPlaces& places);

} // namespace ClaudeSettings

} // namespace qv
