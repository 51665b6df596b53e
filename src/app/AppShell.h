#pragma once

#include "account/SignInSheetModel.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/ZoomCommands.h"
#include "panes/area/QuitConfirmation.h"
#include "ui/sidebar/QuickFolderChooser.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/window/RootView.h"

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;


namespace qv {


// What the window's views reach of the shell: the New-item responder and command, the zoom
// setting and commands, the delegate, and the key-chord table. A thin facade: the program
// entry builds the objects and hands them over with setInstance() before QML loads.
class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::NewItemResponder* newItem READ newItem CONSTANT)
    Q_PROPERTY(qv::NewItemCommands* newItemCommands READ newItemCommands CONSTANT)
    Q_PROPERTY(qv::ZoomSetting* zoom READ zoom CONSTANT)
    Q_PROPERTY(qv::ZoomCommands* zoomCommands READ zoomCommands CONSTANT)
    Q_PROPERTY(qv::AppDelegate* delegate READ delegate CONSTANT)
    Q_PROPERTY(qv::UpdateController* updater READ updater CONSTANT)
    Q_PROPERTY(qv::RootView* rootView READ rootView CONSTANT)
    Q_PROPERTY(qv::SidebarView* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(qv::QuickFolderChooser* folderChooser READ folderChooser CONSTANT)
    Q_PROPERTY(qv::QuitConfirmation* quitConfirmation READ quitConfirmation CONSTANT)
    Q_PROPERTY(qv::SignInSheetModel* signInSheet READ signInSheet CONSTANT)
public:
    AppShell(NewItemCommands* newItemCommands, ZoomSetting* zoom, ZoomCommands* zoomCommands, AppDelegate* delegate,
             QObject* parent = nullptr);

    // The instance QML gets; owned by the caller, who keeps it alive as long as the engine.
    static void setInstance(AppShell* shell);
    static AppShell* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    NewItemResponder* newItem() const { return &m_newItemCommands->responder(); }
    NewItemCommands* newItemCommands() const { return m_newItemCommands; }
    ZoomSetting* zoom() const { return m_zoom; }
    ZoomCommands* zoomCommands() const { return m_zoomCommands; }
    AppDelegate* delegate() const { return m_delegate; }
    UpdateController* updater() const { return &m_delegate->updater(); }
    // The root view's phase model; set before QML loads.
    RootView* rootView() const { return m_rootView; }
    void setRootView(RootView* rootView) { m_rootView = rootView; }
    // The sidebar's state over the workspace store, and the chooser its add button opens;
    // both set before QML loads.
    SidebarView* sidebar() const { return m_sidebar; }
    void setSidebar(SidebarView* sidebar) { m_sidebar = sidebar; }
    QuickFolderChooser* folderChooser() const { return m_folderChooser; }
    void setFolderChooser(QuickFolderChooser* chooser) { m_folderChooser = chooser; }
    // The sign-in sheet the menu's "Sign In…" opens; set before QML loads.
    SignInSheetModel* signInSheet() const { return m_signInSheet; }
    void setSignInSheet(SignInSheetModel* sheet) { m_signInSheet = sheet; }

    // The question before the window closes over unsaved documents, asked of the signed-in
    // session's panes (none while signed out).
    QuitConfirmation* quitConfirmation() { return &m_quitConfirmation; }

    // Opens the application menu under `button`, in its window.
    Q_INVOKABLE void openAppMenu(QQuickItem* button);

    // The key sequence and display text of a chord of the table, by name ("newItem").
    Q_INVOKABLE QString chordSequence(const QString& name) const;
    Q_INVOKABLE QString chordDisplay(const QString& name) const;

private:
    NewItemCommands* m_newItemCommands;
    ZoomSetting* m_zoom;
    ZoomCommands* m_zoomCommands;
    AppDelegate* m_delegate;
    RootView* m_rootView = nullptr;
    SignInSheetModel* m_signInSheet = nullptr;
    SidebarView* m_sidebar = nullptr;
    QuickFolderChooser* m_folderChooser = nullptr;
    QuitConfirmation m_quitConfirmation;
};

// The shell's types as QML sees them: objects reached through AppShell, never created there.
struct NewItemResponderForeign {
    Q_GADGET
    QML_FOREIGN(qv::NewItemResponder)
    QML_ANONYMOUS
};
struct NewItemCommandsForeign {
    Q_GADGET
    QML_FOREIGN(qv::NewItemCommands)
    QML_ANONYMOUS
};
struct ZoomSettingForeign {
    Q_GADGET
    QML_FOREIGN(qv::ZoomSetting)
    QML_ANONYMOUS
};
struct ZoomCommandsForeign {
    Q_GADGET
    QML_FOREIGN(qv::ZoomCommands)
    QML_ANONYMOUS
};
struct UpdateControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::UpdateController)
    QML_ANONYMOUS
};
struct RootViewForeign {
    Q_GADGET
    QML_FOREIGN(qv::RootView)
    QML_ANONYMOUS
};
struct AppDelegateForeign {
    Q_GADGET
    QML_FOREIGN(qv::AppDelegate)
    QML_ANONYMOUS
};

} // namespace qv
