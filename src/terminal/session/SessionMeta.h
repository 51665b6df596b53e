#pragma once

#include "app/workspaces/TildePath.h"
#include "terminal/session/SessionTimerSource.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace qv {

// The path, trailing slashes trimmed, with the home folder written "~": the one rule the
// workspace list, the new-pane menu and the pane header share (tildeAbbreviated).
inline QString abbreviateHomePath(const QString& path)
{
    return tildeAbbreviated(path);
}

// A text a program chose (the working directory a shell reports) made safe to show on one
// line: control characters, line and paragraph separators, bidirectional overrides and the
// replacement character that stands for invalid UTF-8 are written as escapes ("\e", "\n",
// "\x7f", "\u202e", "\ufffd"), so nothing in it can break the line or reorder what follows.
QString escapedForOneLine(const QString& text);

// The small label at the right of a terminal pane's header: where the terminal is, relative
// to its workspace, and for a moment after each resize its size in columns and rows.
//
// The texts are escaped for one line. `showingSize` turns true at every non-zero change of
// the columns or rows and false 1.4 s after the last such change, on the steady clock of the
// timer source it is given.
class SessionMeta : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showingSize READ showingSize NOTIFY showingSizeChanged)
public:
    static constexpr std::chrono::milliseconds kSizeShownFor{1400};

    explicit SessionMeta(SessionTimerSource& timers = SessionTimerSource::system(), QObject* parent = nullptr);

    // None without a directory, and in the workspace's own folder; a path relative to the
    // workspace inside it; else the home-abbreviated directory.
    static std::optional<QString> pathText(const std::optional<QString>& currentDirectory,
                                           const QString& workspacePath);
    // "120×36"; none while either side is below 1.
    static std::optional<QString> sizeText(int cols, int rows);
    // The abbreviated directory and the size, those that are present, joined by "  ·  ".
    static QString tooltipText(const std::optional<QString>& currentDirectory, int cols, int rows);

    bool showingSize() const { return m_showingSize; }
    // A change of the columns or the rows; a change to zero shows nothing.
    void flashSize(bool newValueIsZero);

signals:
    void showingSizeChanged();

private:
    void setShowingSize(bool showing);

    SessionTimerSource& m_timers;
    bool m_showingSize = false;
    ScheduledWork m_hideTimer;
};

} // namespace qv
