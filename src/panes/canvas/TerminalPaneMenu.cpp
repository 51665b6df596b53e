/*
 * Turns a terminal session's present state and a set of callbacks into a menu description. Nothing
 * is kept between calls: build reads the session once, fills the sections in the order they are
 * shown and wires each item to one of the callbacks, so the caller decides what a click does.
 */
#include "TerminalPaneMenu.h"

#include "terminal/session/SessionMeta.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/KeyChords.h"

namespace qv {

ContextMenuSpec::Header TerminalPaneMenu::header(const TerminalSession& session, const Workspace& workspace)
{
    ContextMenuSpec::Header header;
    header.title = session.title();
    // The session's directory is shortened here, while the workspace supplies a path that is
    // already abbreviated; both still need escaping.
    if (const auto dir = session.currentDirectory())
        header.subtitle = escapedForOneLine(abbreviateHomePath(*dir));
    else
        header.subtitle = escapedForOneLine(workspace.abbreviatedPath());
    return header;
}

ContextMenuSpec TerminalPaneMenu::build(const TerminalSession& session, const Workspace& workspace, bool inSplit,
                                        const Actions& actions)
{
    // A snapshot: an open menu keeps this enabling even if the process exits, so the callback has
    // to check again.
    const bool running = session.status().isRunning();
    ContextMenuSpec spec;
    spec.header = header(session, workspace);

    spec.sections << ContextMenuItem::splitItems(actions.split);
    // The callback is copied because the item outlives this call, while actions may be a local of
    // the caller. The wrappers call it without a test, so it must not be empty.
    const auto swap = actions.swapWithNeighbor;
    spec.sections << ContextMenuItem::swapItems(inSplit, [swap] { swap(-1); }, [swap] { swap(+1); });

    const auto step = actions.stepFontSize;
    spec.sections << QList<ContextMenuItem>{
        ContextMenuItem::make("Bigger Text", "textformat.size.larger", KeyChordID::biggerText, [step] { step(+1); }),
        ContextMenuItem::make("Smaller Text", "textformat.size.smaller", KeyChordID::smallerText, [step] { step(-1); }),
    };

    spec.sections << QList<ContextMenuItem>{ContextMenuItem::handoffItem(bool(actions.handOff), actions.handOff)};

    const auto send = actions.sendControl;
    // 0x0c is the form feed that Control-L types. It goes to the session as input, like a key
    // press.
    ContextMenuItem clear =
        ContextMenuItem::make("Clear Screen", "eraser", KeyChordID::clearScreen, [send] { send(QChar(0x0c)); });
    clear.isEnabled = running;
    // The character the terminal itself takes for Control-C, shown as typed.
    ContextMenuItem interrupt =
        ContextMenuItem::make("Interrupt", "stop.circle", std::nullopt, [send] { send(QChar(0x03)); });
    interrupt.shortcut = QStringLiteral("Ctrl+C");
    interrupt.isEnabled = running;
    spec.sections << QList<ContextMenuItem>{
        clear, interrupt,
        ContextMenuItem::make("Restart", "arrow.clockwise", KeyChordID::restartSession, actions.restart)};

    // Unlike the header, this takes the directory as reported, with no fallback to the workspace's
    // folder.
    spec.sections << ContextMenuItem::pathItems(session.currentDirectory());

    ContextMenuItem close = ContextMenuItem::make("Close Pane", "xmark", KeyChordID::closePane, actions.close);
    close.role = ContextMenuItem::Role::destructive;
    spec.sections << QList<ContextMenuItem>{close};
    return spec;
}

} // namespace qv
