#pragma once

#include "PaneCellModel.h"
#include "TerminalPaneMenu.h"

#include "terminal/session/SessionMeta.h"
#include "terminal/session/TerminalSession.h"

#include <QColor>

namespace qv {

class Preferences;

// What a terminal pane's cell shows around its terminal, computed from the session: the
// header's status colour, folder and size label and its tooltip, whether the header may be
// dragged, the pane menu and its actions, and the exit strip's dot and text.
//
// The cell's own actions (focus, fullscreen, split, close) leave through signals; the canvas
// that made the cell decides what they do.
class TerminalPaneModel : public PaneCellModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::TerminalSession* session READ session WRITE setSession NOTIFY sessionChanged)

    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusColorChanged)
    // Empty when there is none.
    Q_PROPERTY(QString pathText READ pathText NOTIFY metaChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY metaChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText NOTIFY metaChanged)
    Q_PROPERTY(bool showingSize READ showingSize NOTIFY showingSizeChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY statusChanged)
    Q_PROPERTY(QString exitText READ exitText NOTIFY statusChanged)
    Q_PROPERTY(QColor exitColor READ exitColor NOTIFY statusChanged)
public:
    explicit TerminalPaneModel(QObject* parent = nullptr);
    // Tests drive the size flash's clock and keep the text size in their own preferences.
    TerminalPaneModel(SessionTimerSource& timers, Preferences* preferences, QObject* parent = nullptr);

    TerminalSession* session() const { return m_session; }
    void setSession(TerminalSession* session);

    QColor statusColor() const;
    QString pathText() const;
    QString sizeText() const;
    QString tooltipText() const;
    bool showingSize() const { return m_meta.showingSize(); }
    bool isRunning() const;
    // "Done" for 0, else "Exited " and the code.
    QString exitText() const;
    QColor exitColor() const;
    static QString exitText(const SessionStatus& status);

    // Types one control character into the terminal while its process runs; nothing after
    // it exited.
    Q_INVOKABLE void sendControl(const QString& character);
    Q_INVOKABLE void stepFontSize(int step);
    Q_INVOKABLE void restart();

signals:
    void statusColorChanged();
    void metaChanged();
    void showingSizeChanged();
    void statusChanged();

protected:
    std::optional<QUuid> paneID() const override;
    ContextMenuSpec buildMenu() override;

private:
    const Palette* palette() const;

    QPointer<TerminalSession> m_session;
    SessionMeta m_meta;
    Preferences* m_preferences = nullptr;
};

} // namespace qv
