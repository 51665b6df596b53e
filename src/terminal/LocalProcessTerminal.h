#pragma once

#include "base/Expected.h"
#include "terminal/TerminalOptions.h"
#include "terminal/TerminalProcess.h"
#include "terminal/TerminalScreen.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

class TerminalDelegate;
class TerminalParseThread;

// A terminal hosting a local process: the screen model fed by the child's output on a
// pseudo-terminal, with the input path back to it. Views draw its screen; this class holds
// every behaviour, so it runs headless.
//
// The child's output is parsed on a thread of the terminal's own (unless the options say
// otherwise), so the screen is shared: read it under a TerminalScreen::Lock. What parsing
// asks of the owner (answers to the program, the title, the folder, the bell) reaches this
// object's thread as queued events, in the order of the output, each delivery followed by
// contentChanged. The rest of the API is for this object's thread only.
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

    // Sees every byte read from the child, before it is parsed, on the thread that parses it.
    void setDataReceivedHook(std::function<void(const char*, size_t)> hook) { m_dataHook = std::move(hook); }
    // Without a parse thread: takes the child's output after the hook in place of parsing it
    // at once (a view that holds output back while hidden); it feeds the terminal itself.
    void setOutputReceiver(std::function<void(const char*, size_t)> receiver) { m_receiver = std::move(receiver); }
    // With a parse thread: hears, on this object's thread, how many bytes of the child's
    // output were parsed since it last heard, before the contentChanged that shows them.
    void setOutputParsedHook(std::function<void(size_t)> hook) { m_parsedHook = std::move(hook); }
    bool parsesOffThread() const { return bool(m_parseThread); }
    // Output was read but its delivery to this thread (the events and contentChanged) has not
    // run yet: the screen may be ahead of what this thread was told.
    bool hasUndeliveredOutput() const;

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
    struct QueuedEvent {
        enum Kind { Output, Title, Directory, Bell } kind;
        QByteArray bytes;
        QString text;
    };

    void parseOnThread(const char* bytes, size_t length);
    void parsedBatch();
    void deliverParsed();
    void dispatch(const QueuedEvent& event);
    // Straight to the owner when parsing on its thread, else queued for the next delivery.
    void queueOrDispatch(QueuedEvent event);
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
    std::function<void(size_t)> m_parsedHook;
    bool m_focused = false;

    // Filled on the parse thread, emptied on this object's thread.
    std::mutex m_queueMutex;
    std::vector<QueuedEvent> m_queued;
    size_t m_parsedBytes = 0;
    std::atomic<bool> m_deliveryPosted{false};
    std::unique_ptr<TerminalParseThread> m_parseThread; // last: stopped before the rest goes
};

} // namespace qv
