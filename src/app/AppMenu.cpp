/*
 * Builds the application menu from the state of its arguments at the moment of the call. Titles,
 * enabled flags and the sign-in phase are fixed into the rows, so a menu that should show the
 * current state has to be built anew for each opening. The actions run later and check first that
 * their target still exists.
 */
#include "app/AppMenu.h"

#include "account/AuthStore.h"
#include "account/SignInSheetModel.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/UpdateController.h"
#include "app/shell/ZoomCommands.h"
#include "ui/kit/KeyChords.h"

#include <QPointer>

namespace qv {

namespace {

ContextMenuItem row(QString title, QString icon, std::optional<KeyChordID> chord, bool isEnabled,
                    std::function<void()> action)
{
    ContextMenuItem item;
    item.title = std::move(title);
    item.icon = std::move(icon);
    // A row without a chord keeps the item's default shortcut text.
    if (chord)
        item.shortcut = QString::fromLatin1(KeyChords::chord(*chord).display);
    item.isEnabled = isEnabled;
    item.action = std::move(action);
    return item;
}

} // namespace

ContextMenuSpec AppMenu::spec(NewItemCommands& newItem, UpdateController& updater, ZoomCommands& zoom,
                              AuthStore* auth, SignInSheetModel* signInSheet)
{
    // The actions run after the menu has gone, so they hold their targets weakly.
    QPointer<NewItemCommands> commands(&newItem);
    QPointer<UpdateController> update(&updater);
    QPointer<ZoomCommands> zoomCommands(&zoom);
    // This plain reference is read only while the rows are built; no action captures it, since it
    // could dangle by the time one runs.
    const NewItemResponder& responder = newItem.responder();

    ContextMenuSpec spec;
    spec.sections.append({row(responder.title(), QStringLiteral("plus"), KeyChordID::newItem, responder.isEnabled(),
                              [commands] { if (commands) commands->perform(); })});
    spec.sections.append({row(updater.commandTitle(), QString(), std::nullopt, updater.canCheckForUpdates(),
                              [update] { if (update) update->checkForUpdates(); })});
    spec.sections.append({
        row(QStringLiteral("Zoom In"), QString(), KeyChordID::zoomIn, true,
            [zoomCommands] { if (zoomCommands) zoomCommands->zoomIn(); }),
        row(QStringLiteral("Zoom Out"), QString(), KeyChordID::zoomOut, true,
            [zoomCommands] { if (zoomCommands) zoomCommands->zoomOut(); }),
        row(QStringLiteral("Actual Size"), QString(), KeyChordID::actualSize, true,
            [zoomCommands] { if (zoomCommands) zoomCommands->actualSize(); }),
    });
    if (auth) {
        QPointer<AuthStore> account(auth);
        QPointer<SignInSheetModel> sheet(signInSheet);
        // Only the two settled phases get a row. In any other phase the section is left out, so
        // neither command can be chosen then.
        if (auth->phase() == AuthStore::Phase::signedOut)
            spec.sections.append({row(QStringLiteral("Sign In…"), QString(), std::nullopt, true, [account, sheet] {
                // The way in is decided when the row is chosen: if the sheet has gone since the
                // menu was built, or was never given, the account store signs in directly.
                if (sheet)
                    sheet->setShown(true);
                else if (account)
                    account->signIn();
            })});
        else if (auth->phase() == AuthStore::Phase::signedIn)
            spec.sections.append({row(QStringLiteral("Sign Out"), QString(), std::nullopt, true, [account] {
                if (account)
                    account->signOut(AuthStore::SignOutReason::settings);
            })});
    }
    return spec;
}

} // namespace qv
