#include "ui/kit/ContextMenuItem.h"

#include "ui/kit/FileReveal.h"
#include "ui/kit/KeyChords.h"

namespace qv {

namespace {

ContextMenuItem make(const char* title, const char* icon, std::function<void()> action)
{
    ContextMenuItem item;
    item.title = QString::fromUtf8(title);
    item.icon = QString::fromLatin1(icon);
    item.action = std::move(action);
    return item;
}

QString shortcutText(KeyChordID id)
{
    return QString::fromUtf8(KeyChords::chord(id).display);
}

} // namespace

QList<ContextMenuItem> ContextMenuItem::splitItems(std::function<void(SplitAxis)> onSplit)
{
    ContextMenuItem right = make("Split Right", "rectangle.split.2x1", [onSplit] { onSplit(SplitAxis::vertical); });
    right.shortcut = shortcutText(KeyChordID::splitRight);
    ContextMenuItem down = make("Split Down", "rectangle.split.1x2", [onSplit] { onSplit(SplitAxis::horizontal); });
    down.shortcut = shortcutText(KeyChordID::splitDown);
    return {right, down};
}

QList<ContextMenuItem> ContextMenuItem::swapItems(bool isEnabled, std::function<void()> previous,
                                                  std::function<void()> next)
{
    ContextMenuItem before = make("Swap with Previous Pane", "arrow.left.arrow.right", std::move(previous));
    before.shortcut = shortcutText(KeyChordID::swapWithPreviousPane);
    before.isEnabled = isEnabled;
    ContextMenuItem after = make("Swap with Next Pane", "arrow.left.arrow.right", std::move(next));
    after.shortcut = shortcutText(KeyChordID::swapWithNextPane);
    after.isEnabled = isEnabled;
    return {before, after};
}

QList<ContextMenuItem> ContextMenuItem::pathItems(const std::optional<QString>& path)
{
    ContextMenuItem show = make("Show in Files", "folder", [path] { FileReveal::showInFiles(path); });
    ContextMenuItem copy = make("Copy Path", "doc.on.doc", [path] { FileReveal::copyPath(path); });
    show.isEnabled = copy.isEnabled = path.has_value();
    return {show, copy};
}

ContextMenuItem ContextMenuItem::handoffItem(bool isEnabled, std::function<void()> action)
{
    ContextMenuItem item = make("Handoff\u2026", "arrow.triangle.branch", std::move(action));
    item.isEnabled = isEnabled;
    return item;
}

} // namespace qv
