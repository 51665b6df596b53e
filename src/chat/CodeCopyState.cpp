#include "CodeCopyState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>

namespace qv {

namespace {

void copyToSystemClipboard(const QString& text)
{
    // Only the plain-text form: no rich or HTML flavour of the code is offered.
    auto* mime = new QMimeData;
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

CodeCopyState::CodeCopyState(QObject* parent)
    : CodeCopyState(steadyClockSeconds, copyToSystemClipboard, parent)
{
}

CodeCopyState::CodeCopyState(SteadyClock clock, Clipboard clipboard, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_clipboard(std::move(clipboard))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CodeCopyState::settle);
}

void CodeCopyState::copy(const QString& code)
{
    m_clipboard(code);
    m_copiedAt = m_clock();
    m_timer.start(int(std::ceil(kConfirmSeconds * 1000)));
    if (!m_copied) {
        m_copied = true;
        emit copiedChanged();
    }
}

void CodeCopyState::settle()
{
    if (!m_copied)
        return;
    const double left = m_copiedAt + kConfirmSeconds - m_clock();
    if (left > 0) {
        // Woken early (a later copy, or a timer that fired before the clock moved on).
        m_timer.start(int(std::ceil(left * 1000)));
        return;
    }
    m_copied = false;
    emit copiedChanged();
}

} // namespace qv
