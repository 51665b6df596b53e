/*
 * Gives QML one object through which it reaches the shell's parts, looks up key chords and opens
 * the application menu. The program entry must call setInstance() before the engine first asks
 * create() for the singleton.
 */
#include "AppShell.h"

#include "app/AppMenu.h"
#include "account/SignInSheetModel.h"
#include "ui/window/RootView.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/KeyChords.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

namespace {
// The shell QML will be given; a borrowed pointer, not an owner.
AppShell* g_instance = nullptr;
}

AppShell::AppShell(NewItemCommands* newItemCommands, ZoomSetting* zoom, ZoomCommands* zoomCommands,
                   AppDelegate* delegate, QObject* parent)
    : QObject(parent), m_newItemCommands(newItemCommands), m_zoom(zoom), m_zoomCommands(zoomCommands),
      m_delegate(delegate)
{
    // The inventory is asked for at the time of the question, because the root view is set only
    // after construction. Without a root view or a session there are no names.
    m_quitConfirmation.setInventory([this] {
        const AppSession* session = m_rootView ? m_rootView->session() : nullptr;
        return session ? session->unsavedDocumentNames() : QStringList();
    });
}

void AppShell::setInstance(AppShell* shell)
{
    g_instance = shell;
}

AppShell* AppShell::create(QQmlEngine*, QJSEngine*)
{
    // Checked in debug builds only, so the order of setInstance() before create() is the caller's
    // duty.
    Q_ASSERT(g_instance);
    // The engine must not delete what the program entry owns.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

QString AppShell::chordSequence(const QString& name) const
{
    const auto chord = KeyChords::byName(name);
    // A name the table does not know gives an empty string.
    return chord ? QString::fromLatin1(chord->sequence) : QString();
}

QString AppShell::chordDisplay(const QString& name) const
{
    const auto chord = KeyChords::byName(name);
    return chord ? QString::fromUtf8(chord->display) : QString();
}

void AppShell::openAppMenu(QQuickItem* button)
{
    if (!button || !button->window())
        return;
    // Hung from the button's trailing edge: the button sits at the window's trailing side.
    const QPointF below = button->mapToScene(QPointF(button->width(), button->height() + 4));
    // The anchor is the button's bottom right corner moved down by 4: a 32 by 28 button gives (32,
    // 32), mapped to the scene. The command objects and the delegate are dereferenced here and
    // must not be null.
    ContextMenuPresenter::shared().present(AppMenu::spec(*m_newItemCommands, *updater(), *m_zoomCommands,
                                                         m_rootView ? m_rootView->auth() : nullptr, m_signInSheet),
                                           button->window(), nullptr, {}, below, button,
                                           ContextMenuPlacement::Corner::topRight);
}

} // namespace qv
