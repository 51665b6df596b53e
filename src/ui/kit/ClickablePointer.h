#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The cursor stack a pointer helper pushes onto. The application's is the override-cursor
// stack of QGuiApplication; tests count pushes and pops with their own.
class CursorStack {
public:
    virtual ~CursorStack() = default;
    virtual void pushPointingHand() = 0;
    // Held for the whole of a pane drag.
    virtual void pushClosedHand() = 0;
    // Over a divider between panes side by side, and between stacked panes.
    virtual void pushResizeLeftRight() = 0;
    virtual void pushResizeUpDown() = 0;
    virtual void pop() = 0;

    static CursorStack& application();
};

// The pointing hand over a clickable view.
//
// `cursorShape` is the pointer style for the view's MouseArea: the pointing hand while the
// view is clickable and enabled, else the default arrow. That is all a view in a key window
// needs. Floating panels that never become key do not get pointer styles updated reliably,
// so there (`host` NonKeyPanel) the helper also pushes the hand itself on hover entry and
// pops it on exit, when the view is disabled while hovered, and when the view goes away.
// Each instance pushes at most one cursor and pops exactly what it pushed.
class ClickablePointer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool clickable READ clickable WRITE setClickable NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(Host host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changed)
    Q_PROPERTY(Qt::CursorShape cursorShape READ cursorShape NOTIFY changed)
    Q_PROPERTY(bool holdingHand READ holdingHand NOTIFY changed)
public:
    // Where the view is hosted; KeyWindow unless a panel says otherwise.
    enum class Host { KeyWindow, NonKeyPanel };
    Q_ENUM(Host)

    explicit ClickablePointer(QObject* parent = nullptr);
    // Disappearance: a hand still held is popped.
    ~ClickablePointer() override;

    bool clickable() const { return m_clickable; }
    void setClickable(bool clickable);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    Host host() const { return m_host; }
    void setHost(Host host);
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);

    Qt::CursorShape cursorShape() const;
    bool holdingHand() const { return m_holdingHand; }

    // The stack this instance pushes onto; the application's by default.
    void setCursorStack(CursorStack* stack) { m_stack = stack; }

    // The view goes away without being destroyed (hidden for good): release the hand now.
    Q_INVOKABLE void disappear();

signals:
    void changed();

private:
    void release();

    bool m_clickable = true;
    bool m_enabled = true;
    Host m_host = Host::KeyWindow;
    bool m_hovered = false;
    bool m_holdingHand = false;
    CursorStack* m_stack;
};

} // namespace qv
