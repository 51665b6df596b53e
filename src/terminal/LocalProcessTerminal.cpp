#include "terminal/LocalProcessTerminal.h"

#include "terminal/TerminalDelegate.h"

#include <QProcessEnvironment>

namespace qv {

LocalProcessTerminal::LocalProcessTerminal(const TerminalOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_screen(options.columns, options.rows, options.scrollback, this)
{
    m_options.columns = m_screen.columns();
    m_options.rows = m_screen.rows();
    m_screen.setCursorStyle(options.cursorShape, options.cursorBlink);
}

LocalProcessTerminal::~LocalProcessTerminal()
{
    m_screen.setObserver(nullptr);
    m_delegate = nullptr;
    m_process.reset(); // ends the process group
}

QStringList LocalProcessTerminal::standardEnvironment(const QString& terminalName, bool trueColor)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), terminalName);
    if (trueColor)
        env.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    else
        env.remove(QStringLiteral("COLORTERM"));
    return env.toStringList();
}

Expected<Ok, QString> LocalProcessTerminal::startProcess(const QString& executable, const QStringList& arguments,
    const QStringList& environment, const QString& workingDirectory, const std::optional<QString>& programName)
{
    if (m_process && m_process->isRunning())
        return unexpected(QStringLiteral("A process is already running in this terminal."));
    auto process = std::make_unique<TerminalProcess>();
    TerminalProcess::LaunchRequest request;
    request.executable = executable;
    request.arguments = arguments;
    // The child's TERM names what this terminal emulates, whatever the caller's list says.
    request.environment = environment;
    request.environment.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("TERM=")); });
    request.environment.append(QStringLiteral("TERM=") + m_options.terminalName);
    request.workingDirectory = workingDirectory;
    request.programName = programName;
    request.columns = m_screen.columns();
    request.rows = m_screen.rows();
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
    if (!m_screen.resize(columns, rows))
        return;
    m_options.columns = m_screen.columns();
    m_options.rows = m_screen.rows();
    if (m_process)
        m_process->setWindowSize(m_screen.columns(), m_screen.rows());
    emit contentChanged();
    if (m_delegate)
        m_delegate->terminalSizeChanged(m_screen.columns(), m_screen.rows());
}

void LocalProcessTerminal::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_screen.setFocused(focused);
    m_screen.grid().damageRow(m_screen.cursorRow());
    emit focusChanged(focused);
    emit contentChanged();
}

void LocalProcessTerminal::screenOutput(const char* bytes, size_t length)
{
    if (m_process)
        m_process->write(bytes, length);
}

void LocalProcessTerminal::screenTitleChanged(const QString& title)
{
    if (m_delegate)
        m_delegate->terminalTitleChanged(title);
}

void LocalProcessTerminal::screenDirectoryChanged(const QString& path)
{
    if (m_delegate)
        m_delegate->terminalDirectoryChanged(path);
}

void LocalProcessTerminal::screenBell()
{
    emit bell();
}

void LocalProcessTerminal::handleExit(int waitStatus)
{
    if (m_delegate)
        m_delegate->terminalProcessExited(waitStatus >= 0 ? std::optional<int>(waitStatus) : std::nullopt);
    emit processExited(waitStatus);
}

} // namespace qv
