#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace qv {

class AuthStore;
class AutoPilotController;
class ChatFloatingPanelPresenter;
class TerminalSession;

// What a terminal pane header's Auto pill works with: the pane's controller, made on first
// use and only while the pane runs an agent tool (a plain shell gets none, so no pill); the
// application's sign-in store; and the Auto popover, opened below the pill as an in-window
// panel that Escape, an outside click or the pill itself closes.
class AutoPilotPaneLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* session READ sessionObject WRITE setSessionObject NOTIFY sessionChanged)
    // The application's sign-in store unless given another.
    Q_PROPERTY(QObject* authStore READ authStoreObject WRITE setAuthStoreObject NOTIFY authStoreChanged)
    // Handed to the popover.
    Q_PROPERTY(QObject* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QObject* controller READ controllerObject NOTIFY controllerChanged)
    Q_PROPERTY(QString agent READ agent NOTIFY controllerChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // The open popover's view; none while closed.
    Q_PROPERTY(QQuickItem* popover READ popover NOTIFY openChanged)
public:
    explicit AutoPilotPaneLink(QObject* parent = nullptr);
    ~AutoPilotPaneLink() override;

    TerminalSession* session() const;
    void setSession(TerminalSession* session);
    QObject* sessionObject() const;
    void setSessionObject(QObject* session);
    AuthStore* authStore() const;
    QObject* authStoreObject() const;
    void setAuthStoreObject(QObject* store);
    QObject* theme() const { return m_theme; }
    void setTheme(QObject* theme);
    AutoPilotController* controller() const { return m_controller; }
    QObject* controllerObject() const;
    QString agent() const;
    bool isOpen() const { return m_popover != nullptr; }
    QQuickItem* popover() const { return m_popover; }

    // The presenter the popover opens through; the application's shared one by default.
    void setPresenter(ChatFloatingPanelPresenter* presenter);

    // Opens the popover below `anchor`, or closes it when open. Nothing without a controller.
    Q_INVOKABLE void toggle(QQuickItem* anchor);

public slots:
    void dismiss();

public:

signals:
    void sessionChanged();
    void authStoreChanged();
    void themeChanged();
    void controllerChanged();
    void openChanged();

private:
    void follow();
    void present(QQuickItem* anchor);
    ChatFloatingPanelPresenter& presenter() const;

    QPointer<TerminalSession> m_session;
    QMetaObject::Connection m_agentWatch;
    QPointer<AuthStore> m_authStore;
    bool m_authStoreGiven = false;
    QPointer<QObject> m_theme;
    QPointer<AutoPilotController> m_controller;
    QPointer<QQuickItem> m_popover;
    QPointer<ChatFloatingPanelPresenter> m_presenter;
    const QUuid m_panelID = QUuid::createUuid();
};

} // namespace qv
