/*
 * Presents a terminal session to its pane's header, exit strip and menu. Most values are computed
 * from the session on each read, so the model's work is to turn session signals into its own
 * notifications, which also rebuild the menu where it shows the changed value. Clicks come back
 * through the callbacks made in buildMenu: some act on the session, the store or the text size,
 * and others leave as signals. Without a session every getter still returns a usable default.
 */
#include "TerminalPaneModel.h"

#include "base/Preferences.h"
#include "panes/store/SessionStore.h"
#include "terminal/session/SessionStatusTone.h"
#include "terminal/session/TerminalFontSize.h"

#include <QtQml/qqmlextensionplugin.h>

// The terminal pane header carries the Auto pill, so every binary that loads the header
// must have the autopilot's module; this unit is always linked with it.
Q_IMPORT_QML_PLUGIN(Qv_AutoPilotPlugin)

namespace qv {

// With null preferences, stepFontSize falls back to the overload that takes none.
TerminalPaneModel::TerminalPaneModel(QObject* parent) : TerminalPaneModel(SessionTimerSource::system(), nullptr, parent)
{
}

// The preferences are held as a plain pointer and not owned, so they must outlive any call to
// stepFontSize.
TerminalPaneModel::TerminalPaneModel(SessionTimerSource& timers, Preferences* preferences, QObject* parent)
    : PaneCellModel(parent), m_meta(timers), m_preferences(preferences)
{
    connect(&m_meta, &SessionMeta::showingSizeChanged, this, &TerminalPaneModel::showingSizeChanged);
    // The menu enables its rows by the process's state and names its folder.
    for (auto signal : {&TerminalPaneModel::statusChanged, &TerminalPaneModel::metaChanged})
        connect(this, signal, this, &TerminalPaneModel::refreshMenus);
    // Both colours come from the palette. exitColor is announced by statusChanged, so that signal
    // is needed here even though the process's state is the same.
    connect(this, &PaneCellModel::themeChanged, this, [this] {
        emit statusColorChanged();
        emit statusChanged();
    });
}

void TerminalPaneModel::setSession(TerminalSession* session)
{
    if (m_session == session)
        return;
    m_session = session;
    // The new connections are collected first and handed over together; watchSession then cuts
    // those of the previous session. With a null session the list stays empty, which leaves only
    // the cutting.
    QList<QMetaObject::Connection> heard;
    if (session) {
        heard << connect(session, &TerminalSession::activityChanged, this, &TerminalPaneModel::statusColorChanged);
        // The title appears in the menu's header, so a new one needs only a rebuild of the menus.
        heard << connect(session, &TerminalSession::titleChanged, this, &TerminalPaneModel::refreshMenus);
        heard << connect(session, &TerminalSession::statusChanged, this, &TerminalPaneModel::statusChanged);
        heard << connect(session, &TerminalSession::currentDirectoryChanged, this, &TerminalPaneModel::metaChanged);
        // Each of the two sizes flashes on its own change, not when the label first appears.
        heard << connect(session, &TerminalSession::colsChanged, this, [this] {
            // Announced before the flash, so the label already has the new size when it is shown.
            emit metaChanged();
            m_meta.flashSize(m_session && m_session->cols() == 0);
        });
        heard << connect(session, &TerminalSession::rowsChanged, this, [this] {
            emit metaChanged();
            m_meta.flashSize(m_session && m_session->rows() == 0);
        });
    }
    watchSession(std::move(heard));
    // Sent after m_session and its connections are in place, since listeners read the getters at
    // once. All four are needed because the properties are split among these signals.
    emit sessionChanged();
    emit statusColorChanged();
    emit statusChanged();
    emit metaChanged();
}

// Never null: the dark palette stands in until a theme is set. The pointer is borrowed from the
// theme, so use it at once and don't store it.
const Palette* TerminalPaneModel::palette() const
{
    return theme() ? &theme()->value() : &Palette::dark();
}

namespace {

QColor toneColor(const Palette& palette, SessionStatusTone tone)
{
    switch (tone) {
    case SessionStatusTone::running: return palette.statusRunning;
    case SessionStatusTone::needsInput: return palette.warning;
    case SessionStatusTone::idle: return palette.statusIdle;
    case SessionStatusTone::failed: return palette.statusFailed;
    }
    // Reached only by a value outside the enumerators, which C++ allows an enum to hold.
    return palette.statusIdle;
}

} // namespace

QColor TerminalPaneModel::statusColor() const
{
    if (!m_session)
        return palette()->statusIdle;
    return toneColor(*palette(), statusTone(m_session->activity()));
}

QString TerminalPaneModel::pathText() const
{
    if (!m_session)
        return {};
    return SessionMeta::pathText(m_session->currentDirectory(), m_session->workspacePath()).value_or(QString());
}

QString TerminalPaneModel::sizeText() const
{
    if (!m_session)
        return {};
    return SessionMeta::sizeText(m_session->cols(), m_session->rows()).value_or(QString());
}

QString TerminalPaneModel::tooltipText() const
{
    if (!m_session)
        return {};
    return SessionMeta::tooltipText(m_session->currentDirectory(), m_session->cols(), m_session->rows());
}

// No session counts as running, which agrees with exitText being empty then.
bool TerminalPaneModel::isRunning() const
{
    return !m_session || m_session->status().isRunning();
}

QString TerminalPaneModel::exitText(const SessionStatus& status)
{
    if (status.isRunning())
        return {};
    // Code 0 gives "Done" and code 130 gives "Exited 130".
    return status.code == 0 ? QStringLiteral("Done") : QStringLiteral("Exited ") + QString::number(status.code);
}

QString TerminalPaneModel::exitText() const
{
    return m_session ? exitText(m_session->status()) : QString();
}

QColor TerminalPaneModel::exitColor() const
{
    // The code is read without asking whether the process has ended, so the colour has meaning
    // only once exitText is not empty.
    const int code = m_session ? m_session->status().code : 0;
    return toneColor(*palette(), exitTone(code));
}

std::optional<QUuid> TerminalPaneModel::paneID() const
{
    return m_session ? std::optional<QUuid>(m_session->id()) : std::nullopt;
}

// Dereferences m_session unchecked; paneMenu calls it only when paneID has a value, which means
// there is a session. The callbacks look up the session when clicked, so they act on the one the
// pane shows at that time.
ContextMenuSpec TerminalPaneModel::buildMenu()
{
    QPointer<TerminalPaneModel> self(this);
    TerminalPaneMenu::Actions actions;
    actions.split = [self](SplitAxis axis) {
        if (self)
            emit self->splitRequested(int(axis));
    };
    actions.swapWithNeighbor = [self](int offset) {
        if (self)
            self->swapWithNeighbor(offset);
    };
    actions.stepFontSize = [self](int step) {
        if (self)
            self->stepFontSize(step);
    };
    actions.handOff = [self] {
        if (!self || !self->m_session || !self->store())
            return;
        // The draft needs the store's LiveTerminal, found by the session's id. If the store has
        // none under that id, the click does nothing.
        if (LiveTerminal* terminal = self->store()->terminalSession(self->m_session->id()))
            self->store()->setHandoffDraft(HandoffDraft::fromTerminal(*terminal, self->workspace()));
    };
    actions.sendControl = [self](QChar c) {
        if (self)
            self->sendControl(QString(c));
    };
    actions.restart = [self] {
        if (self)
            self->restart();
    };
    actions.close = [self] {
        if (self)
            emit self->closeRequested();
    };
    return TerminalPaneMenu::build(*m_session, workspace(), isInSplit(), actions);
}

void TerminalPaneModel::sendControl(const QString& character)
{
    // Checked again here because the menu's enabling may be out of date by the time of the click,
    // and QML can call this directly.
    if (m_session && m_session->status().isRunning())
        m_session->sendText(character);
}

// No session is passed on: the step goes to the stored text size, not to this pane alone.
void TerminalPaneModel::stepFontSize(int step)
{
    if (m_preferences)
        stepTerminalFontSize(step, *m_preferences);
    else
        stepTerminalFontSize(step);
}

void TerminalPaneModel::restart()
{
    if (m_session)
        m_session->restart();
}

} // namespace qv
