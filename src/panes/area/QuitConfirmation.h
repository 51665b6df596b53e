#pragma once

#include "CloseConfirmation.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

// Quitting with documents still unsaved in any pane of the window: the close of the window
// waits behind a confirmation that names them. It quits only while the unsaved set is still
// the one confirmed; a changed set asks again, and a set that emptied meanwhile quits.
// Termination by signal goes through `allowWithoutAsking`: nobody is there to answer.
class QuitConfirmation : public CloseConfirmation {
    Q_OBJECT
public:
    // The names of every unsaved document in the window, in reading order.
    using Inventory = std::function<QStringList()>;

    explicit QuitConfirmation(QObject* parent = nullptr);

    void setInventory(Inventory inventory) { m_inventory = std::move(inventory); }

    bool isPresented() const override { return m_pending.has_value(); }
    QString title() const override;
    QString message() const override;
    QString confirmText() const override;

    // Whether the window may close now. True once a quit was confirmed or allowed, and when
    // nothing is unsaved; otherwise the confirmation shows and the close must be refused.
    Q_INVOKABLE bool requestQuit();
    // From here on every close is let through without a question.
    void allowWithoutAsking();
    bool isApproved() const { return m_approved; }

    void confirm() override;
    void dismiss() override;

signals:
    // A confirmed quit: the window closes again, and this time is let through.
    void quitApproved();

protected:
    void forgetShown() override;

private:
    QStringList inventory() const { return m_inventory ? m_inventory() : QStringList(); }
    const QStringList* shownNames() const;
    void setPending(std::optional<QStringList> names);

    Inventory m_inventory;
    std::optional<QStringList> m_pending;
    std::optional<QStringList> m_shown;
    bool m_approved = false;
};

} // namespace qv
