/*
 * Keeps the command and a copied flag from which the button's title and symbol follow, and clears
 * that flag through a cancellable sleep handed in at construction. The sleep's cancel function is
 * held while a turn-back is pending.
 */
#include "agents/pane/InstallLineModel.h"

#include <QPointer>

namespace qv {

InstallLineModel::InstallLineModel(ContinuousSleep sleep, QObject* parent)
    : QObject(parent), m_sleep(sleep ? std::move(sleep) : continuousSleep())
{
}

InstallLineModel::~InstallLineModel()
{
    cancelReset();
}

void InstallLineModel::setCommand(const QString& command)
{
    if (command == m_command)
        return;
    m_command = command;
    emit commandChanged();
}

QString InstallLineModel::buttonTitle() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString InstallLineModel::buttonSymbol() const
{
    return m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

void InstallLineModel::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    emit hoveringChanged();
}

void InstallLineModel::didCopy()
{
    setCopied(true);
    cancelReset();
    QPointer<InstallLineModel> self(this);
    m_cancelReset = m_sleep(kResetDelay, [self] {
        if (!self)
            return;
        // Cleared before the signal goes out: a `copiedChanged` handler may call `didCopy` again,
        // and clearing afterwards would throw away the new sleep's cancel function.
        self->m_cancelReset = nullptr;
        self->setCopied(false);
    });
}

void InstallLineModel::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    emit copiedChanged();
}

void InstallLineModel::cancelReset()
{
    // The member is emptied before the call, so one cancel function runs at most once.
    if (auto cancel = std::exchange(m_cancelReset, nullptr))
        cancel();
}

} // namespace qv
