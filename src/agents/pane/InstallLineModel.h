#pragma once

#include "base/ContinuousTimer.h"

#include <QObject>
#include <QString>

#include <functional>

namespace qv {

// The copy feedback of an install command's line: a press shows "Copied", and the label
// turns back 1.4 s after the last press on the continuous clock; each press cancels the
// pending turn-back and starts a new one, so at most one is pending.
class InstallLineModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString command READ command NOTIFY commandChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY copiedChanged)
    Q_PROPERTY(QString buttonSymbol READ buttonSymbol NOTIFY copiedChanged)
    // The pointer is over the line: the copy button shows its hover for the whole line.
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)
public:
    static constexpr std::chrono::milliseconds kResetDelay{1400};

    // Without a sleep, the real continuous clock.
    explicit InstallLineModel(ContinuousSleep sleep = {}, QObject* parent = nullptr);
    ~InstallLineModel() override;

    const QString& command() const { return m_command; }
    void setCommand(const QString& command);
    bool copied() const { return m_copied; }
    QString buttonTitle() const;
    QString buttonSymbol() const;
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // The command was put on the pasteboard.
    Q_INVOKABLE void didCopy();

signals:
    void commandChanged();
    void copiedChanged();
    void hoveringChanged();

private:
    void setCopied(bool copied);
    void cancelReset();

    ContinuousSleep m_sleep;
    QString m_command;
    bool m_copied = false;
    bool m_hovering = false;
    std::function<void()> m_cancelReset;
};

} // namespace qv
