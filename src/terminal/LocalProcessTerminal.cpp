/*
 * Joins a child process to a terminal screen. Output goes from the process to the screen, either
 * directly or on a parse thread, and the screen answers through the observer methods with replies,
 * titles, directories and bells. Answers raised on the parse thread are queued under m_queueMutex,
 * and a posted deliverParsed hands them out on this object's thread; others are dispatched at
 * once. Where both threads may touch the screen, it is locked.
 */
#include "terminal/LocalProcessTerminal.h"

#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalParseThread.h"

#include <QProcessEnvironment>

namespace qv {

LocalProcessTerminal::LocalProcessTerminal(const TerminalOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_screen(options.columns, options.rows, options.scrollback, this)
{
    // The options take the size the screen really holds, which need not be the size asked for.
    m_options.columns = m_screen.columns();
    m_options.rows = m_screen.rows();
    m_screen.setCursorStyle(options.cursorShape, options.cursorBlink);
    // The three callbacks parse bytes, announce a parsed batch and compact the scrollback. Without
    // the option m_parseThread stays null, and that null is what the process is given.
    if (options.parseOffThread)
        m_parseThread = std::make_unique<TerminalParseThread>(
            [this](const char* bytes, size_t length) { parseOnThread(bytes, length); }, [this] { parsedBatch(); },
            [this] { m_screen.compactScrollback(); });
}

LocalProcessTerminal::~LocalProcessTerminal()
{
    // Cleared first so that nothing raised during the teardown reaches the delegate. The process
    // goes before the parse thread because it was given a plain pointer to it.
    m_delegate = nullptr;
    m_process.reset(); // ends the process group and lets go of the parse thread
    m_parseThread.reset();
    // The screen is a member and outlives this body, so it must stop reporting to an object that
    // is being destroyed.
    m_screen.setObserver(nullptr);
}

QStringList LocalProcessTerminal::standardEnvironment(const QString& terminalName, bool trueColor)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), terminalName);
    // COLORTERM may be inherited from the application's own environment, so without true colour it
    // has to be removed, not just left unset.
    if (trueColor)
        env.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    else
        env.remove(QStringLiteral("COLORTERM"));
    return env.toStringList();
}

Expected<Ok, QString> LocalProcessTerminal::startProcess(const QString& executable, const QStringList& arguments,
    const QStringList& environment, const QString& workingDirectory, const std::optional<QString>& programName)
{
    // An ended process may still sit in m_process; it does not block a new start.
    if (m_process && m_process->isRunning())
        return unexpected(QStringLiteral("A process is already running in this terminal."));
    auto process = std::make_unique<TerminalProcess>();
    TerminalProcess::LaunchRequest request;
    request.executable = executable;
    request.arguments = arguments;
    // The child's TERM names what this terminal emulates, whatever the caller's list says.
    request.environment = environment;
    // The equals sign in the prefix matters: "TERM=xterm" is dropped, while "TERMINFO=/usr/share"
    // and "TERM_PROGRAM=x" are kept.
    request.environment.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("TERM=")); });
    request.environment.append(QStringLiteral("TERM=") + m_options.terminalName);
    request.workingDirectory = workingDirectory;
    request.programName = programName;
    {
        // The previous process's output may still be parsing on its thread, and a resize or
        // mode switch there changes the grid: the size is read as the screen holds it.
        TerminalScreen::Lock lock(m_screen);
        request.columns = m_screen.columns();
        request.rows = m_screen.rows();
    }
    // The parse thread, the output handler and the exit connection are all in place before start,
    // so early output or a quick exit is not missed.
    process->setParseThread(m_parseThread.get());
    // The data hook sees the bytes first and does not consume them. A receiver, if set, takes the
    // place of the screen, so the bytes are then not fed and contentChanged is not emitted here.
    process->setOutputHandler([this](const char* bytes, size_t length) {
        if (m_dataHook)
            m_dataHook(bytes, length);
        if (m_receiver)
            m_receiver(bytes, length);
        else
            feed(bytes, length);
    });
    connect(process.get(), &TerminalProcess::exited, this, &LocalProcessTerminal::handleExit);
    auto started = process->start(request);
    // On failure the new process is destroyed on return and m_process keeps what it held before.
    if (!started)
        return started;
    m_process = std::move(process);
    return Ok{};
}

void LocalProcessTerminal::feed(const char* bytes, size_t length)
{
    m_screen.feed(bytes, length);
    emit contentChanged();
}

// Runs on the parse thread, so the data hook is called there too and must cope with that. No
// signal is emitted here; the byte count is added up for deliverParsed to report.
void LocalProcessTerminal::parseOnThread(const char* bytes, size_t length)
{
    if (m_dataHook)
        m_dataHook(bytes, length);
    m_screen.feedShared(bytes, length);
    std::lock_guard lock(m_queueMutex);
    m_parsedBytes += length;
}

bool LocalProcessTerminal::hasUndeliveredOutput() const
{
    // Output can be in either of two places: parsed with its delivery still posted, or not yet
    // through the parse thread.
    return m_deliveryPosted.load(std::memory_order_acquire) || (m_parseThread && !m_parseThread->idle());
}

void LocalProcessTerminal::parsedBatch()
{
    // One delivery waits in the event queue at a time; it takes whatever was parsed by then.
    if (!m_deliveryPosted.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, &LocalProcessTerminal::deliverParsed, Qt::QueuedConnection);
}

void LocalProcessTerminal::deliverParsed()
{
    // Cleared before the queue is taken. A batch that ends after this point posts a delivery of
    // its own; clearing afterwards could swallow that post and leave its events waiting until more
    // output came.
    m_deliveryPosted.store(false, std::memory_order_release);
    std::vector<QueuedEvent> events;
    size_t parsed = 0;
    {
        std::lock_guard lock(m_queueMutex);
        // Only the swap happens under the lock. Handlers then run without it, so they cannot hold
        // up the parse thread or deadlock by queueing an event themselves.
        events.swap(m_queued);
        parsed = std::exchange(m_parsedBytes, 0);
    }
    for (const QueuedEvent& event : events)
        dispatch(event);
    // However many batches were parsed since the last delivery, they yield one hook call with the
    // total and one contentChanged. Three batches of 100 bytes report 300.
    if (parsed > 0) {
        if (m_parsedHook)
            m_parsedHook(parsed);
        emit contentChanged();
    }
    // Told last, once the events and the change signal have gone out, and even when the byte count
    // was zero.
    if (m_process)
        m_process->outputDelivered();
}

void LocalProcessTerminal::dispatch(const QueuedEvent& event)
{
    switch (event.kind) {
    case QueuedEvent::Output:
        // Replies raised by the screen go back to the child. If no process is held they are
        // dropped, as in send.
        if (m_process)
            m_process->write(event.bytes);
        break;
    case QueuedEvent::Title:
        if (m_delegate)
            m_delegate->terminalTitleChanged(event.text);
        break;
    case QueuedEvent::Directory:
        if (m_delegate)
            m_delegate->terminalDirectoryChanged(event.text);
        break;
    case QueuedEvent::Bell:
        emit bell();
        break;
    }
}

void LocalProcessTerminal::send(const QByteArray& bytes)
{
    if (m_process)
        m_process->write(bytes);
}

void LocalProcessTerminal::paste(const QString& text)
{
    m_screen.sendPaste(text);
}

void LocalProcessTerminal::resize(int columns, int rows)
{
    {
        // The lock covers the change to the grid and the reading of the new size. It is released
        // before the process, the signal and the delegate are told, so their handlers may lock the
        // screen themselves.
        TerminalScreen::Lock lock(m_screen);
        // A false result ends the call here: the child's window size stays as it was and nobody is
        // notified.
        if (!m_screen.resize(columns, rows))
            return;
        m_options.columns = m_screen.columns();
        m_options.rows = m_screen.rows();
    }
    if (m_process)
        m_process->setWindowSize(m_options.columns, m_options.rows);
    emit contentChanged();
    if (m_delegate)
        m_delegate->terminalSizeChanged(m_options.columns, m_options.rows);
}

void LocalProcessTerminal::setFocused(bool focused)
{
    // Repeated calls with the same state return early, so the screen is not told twice and no
    // redraw is caused.
    if (focused == m_focused)
        return;
    m_focused = focused;
    {
        TerminalScreen::Lock lock(m_screen);
        m_screen.setFocused(focused);
        // Damaging the cursor's row gets it redrawn, although no text in it has changed.
        m_screen.grid().damageRow(m_screen.cursorRow());
    }
    emit focusChanged(focused);
    emit contentChanged();
}

void LocalProcessTerminal::screenOutput(const char* bytes, size_t length)
{
    if (TerminalParseThread::isCurrent()) {
        std::lock_guard lock(m_queueMutex);
        // The queued event outlives this call, so it takes a deep copy of the bytes, which belong
        // to the caller.
        m_queued.push_back({QueuedEvent::Output, QByteArray(bytes, qsizetype(length)), {}});
        return;
    }
    dispatch({QueuedEvent::Output, QByteArray::fromRawData(bytes, qsizetype(length)), {}});
}

void LocalProcessTerminal::screenTitleChanged(const QString& title)
{
    queueOrDispatch({QueuedEvent::Title, {}, title});
}

void LocalProcessTerminal::screenDirectoryChanged(const QString& path)
{
    queueOrDispatch({QueuedEvent::Directory, {}, path});
}

void LocalProcessTerminal::screenBell()
{
    queueOrDispatch({QueuedEvent::Bell, {}, {}});
}

// Events raised on the parse thread join the same queue as the replies, which keeps the order in
// which the screen produced them. On other threads they are handled before this call returns.
void LocalProcessTerminal::queueOrDispatch(QueuedEvent event)
{
    if (!TerminalParseThread::isCurrent()) {
        dispatch(event);
        return;
    }
    // A copy of its own: the screen's title shares its text, and the copy is let go of on
    // the other thread.
    event.text = QString(event.text.constData(), event.text.size());
    std::lock_guard lock(m_queueMutex);
    m_queued.push_back(std::move(event));
}

void LocalProcessTerminal::handleExit(int waitStatus)
{
    // A negative status reaches the delegate as nullopt, while the signal carries the raw number.
    // So -1 becomes nullopt for the delegate and 0 is passed on as 0.
    if (m_delegate)
        m_delegate->terminalProcessExited(waitStatus >= 0 ? std::optional<int>(waitStatus) : std::nullopt);
    emit processExited(waitStatus);
}

} // namespace qv
