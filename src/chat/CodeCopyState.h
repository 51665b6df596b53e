#pragma once

#include "ui/kit/SteadyClock.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The copy button of a code block: copies the whole code as plain text and shows "Copied"
// until 1.2 s after the latest copy, measured on a steady clock that tests drive by hand.
class CodeCopyState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
public:
    static constexpr double kConfirmSeconds = 1.2;
    using Clipboard = std::function<void(const QString&)>;

    explicit CodeCopyState(QObject* parent = nullptr);
    CodeCopyState(SteadyClock clock, Clipboard clipboard, QObject* parent = nullptr);

    bool copied() const { return m_copied; }
    Q_INVOKABLE void copy(const QString& code);
    // Ends the confirmation once its time is up; the timer calls it, tests may too.
    void settle();

signals:
    void copiedChanged();

private:
    SteadyClock m_clock;
    Clipboard m_clipboard;
    QTimer m_timer;
    double m_copiedAt = 0;
    bool m_copied = false;
};

} // namespace qv
