#include "ui/kit/ContextMenuItem.h"

#include "ui/kit/FileReveal.h"
#include "ui/kit/KeyChords.h"

namespace qv {

ContextMenuItem ContextMenuItem::make(const char* title, const char* icon, std::optional<KeyChordID> chord,
                                      std::function<void()> action)
{
    ContextMenuItem item;
    item.title = QString::fromUtf8(title);
    item.icon = QString::fromLatin1(icon);
    if (chord)
        item.shortcut = QString::fromUtf8(KeyChords::chord(*chord).display);
    item.action = std::move(action);
    return item;
}

QList<ContextMenuItem> ContextMenuItem::splitItems(std::function<void(SplitAxis)> onSplit)
{
    ContextMenuItem right = make("Split Right", "rectangle.split.2x1", KeyChordID::splitRight,
                                 [onSplit] { onSplit(SplitAxis::vertical); });
    ContextMenuItem down = make("Split Down", "rectangle.split.1x2", KeyChordID::splitDown,
                                [onSplit] { onSplit(SplitAxis::horizontal); });
    return {right, down};
}

QList<ContextMenuItem> ContextMenuItem::swapItems(bool isEnabled, std::function<void()> previous,
                                                  std::function<void()> next)
{
    ContextMenuItem before = make("Swap with Previous Pane", "arrow.left.arrow.right",
                                  KeyChordID::swapWithPreviousPane, std::move(previous));
    before.isEnabled = isEnabled;
    ContextMenuItem after =
        make("Swap with Next Pane", "arrow.left.arrow.right", KeyChordID::swapWithNextPane, std::move(next));
    after.isEnabled = isEnabled;
    return {before, after};
}

QList<ContextMenuItem> ContextMenuItem::pathItems(const std::optional<QString>& path)
{
    ContextMenuItem show = make("Show in Files", "folder", std::nullopt, [path] { FileReveal::showInFiles(path); });
    ContextMenuItem copy = make("Copy Path", "doc.on.doc", std::nullopt, [path] { FileReveal::copyPath(path); });
    show.isEnabled = copy.isEnabled = path.has_value();
    return {show, copy};
}

ContextMenuItem ContextMenuItem::handoffItem(bool isEnabled, std::function<void()> action)
{
    ContextMenuItem item = make("Handoff\u2026", "arrow.triangle.branch", std::nullopt, std::move(action));
    item.isEnabled = isEnabled;
    return item;
}

} // namespace qv
