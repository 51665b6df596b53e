#pragma once

#include "base/Expected.h"
#include "terminal/TerminalOptions.h"
#include "terminal/TerminalProcess.h"
#include "terminal/TerminalScreen.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qv {

class TerminalDelegate;

// A terminal hosting a local process: the screen model fed by the child's output on a
// pseudo-terminal, with the input path back to it. Views draw its screen; this class holds
// every behaviour, so it runs headless. Main thread only.
class LocalProcessTerminal : public QObject, private TerminalScreenObserver {
    Q_OBJECT
public:
    explicit LocalProcessTerminal(const TerminalOptions& options = {}, QObject* parent = nullptr);
    ~LocalProcessTerminal() override;

    const TerminalOptions& options() const { return m_options; }
    TerminalScreen& screen() { return m_screen; }
    const TerminalScreen& screen() const { return m_screen; }

    // The delegate is not owned; its owner clears it (setDelegate(nullptr)) before it goes.
    void setDelegate(TerminalDelegate* delegate) { m_delegate = delegate; }
    TerminalDelegate* delegate() const { return m_delegate; }

    // Sees every byte read from the child, before it is parsed.
    void setDataReceivedHook(std::function<void(const char*, size_t)> hook) { m_dataHook = std::move(hook); }
    // Takes the child's output after the hook in place of parsing it at once (a view that
    // holds output back while hidden); it feeds the terminal itself.
    void setOutputReceiver(std::function<void(const char*, size_t)> receiver) { m_receiver = std::move(receiver); }

    // The environment a child gets unless the caller builds its own: this process's, with
    // TERM set to the terminal name and, with true colour, COLORTERM=truecolor.
    static QStringList standardEnvironment(const QString& terminalName, bool trueColor);

    Expected<Ok, QString> startProcess(const QString& executable, const QStringList& arguments,
        const QStringList& environment, const QString& workingDirectory = {},
        const std::optional<QString>& programName = std::nullopt);
    // The current process, none before the first start.
    TerminalProcess* process() const { return m_process.get(); }

    // Parses output as if the child had printed it.
    void feed(const char* bytes, size_t length);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }

    // Writes text to the child as typed, unchanged.
    void send(const QByteArray& bytes);
    void send(const QString& text) { send(text.toUtf8()); }
    // Pastes text: line ends become carriage returns, bracketed when the program asked.
    void paste(const QString& text);

    // Resizes the grid and the pseudo-terminal; the delegate hears of a real change.
    void resize(int columns, int rows);

    bool hasFocus() const { return m_focused; }
    void setFocused(bool focused);

signals:
    // The screen changed and wants drawing.
    void contentChanged();
    void focusChanged(bool focused);
    void bell();
    void processExited(int waitStatus);

private:
    void screenOutput(const char* bytes, size_t length) override;
    void screenTitleChanged(const QString& title) override;
    void screenDirectoryChanged(const QString& path) override;
    void screenBell() override;
    void handleExit(int waitStatus);

    TerminalOptions m_options;
    TerminalScreen m_screen;
    std::unique_ptr<TerminalProcess> m_process;
    TerminalDelegate* m_delegate = nullptr;
    std::function<void(const char*, size_t)> m_dataHook;
    std::function<void(const char*, size_t)> m_receiver;
    bool m_focused = false;
};

} // namespace qv
