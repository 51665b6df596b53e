#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <QUuid>

namespace qv {

// The full-size pane of a pane area as a two-way binding: read and written by whoever holds
// it, owned by the pane area.
struct FullscreenBinding {
    std::function<std::optional<QUuid>()> get;
    std::function<void(std::optional<QUuid>)> set;

    void clearIf(const QUuid& closed) const
    {
        if (get && set && get() == closed)
            set(std::nullopt);
    }
    void clear() const
    {
        if (set)
            set(std::nullopt);
    }
};

// A close that waits behind a confirmation dialog. The dialog is shown exactly while a
// request is pending; dismissing it in any way drops the request. "Close and Discard
// Changes" acts on the request the dialog was last shown for, even when the dismissal that
// the dialog toolkit runs first has already dropped the pending one; once that turn of the
// event loop is over, a dismissed request is forgotten and no later confirmation acts on it.
class CloseConfirmation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY presentedChanged)
    Q_PROPERTY(QString title READ title NOTIFY presentedChanged)
    Q_PROPERTY(QString message READ message NOTIFY presentedChanged)
    Q_PROPERTY(QString confirmTitle READ confirmText NOTIFY presentedChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
public:
    using QObject::QObject;

    virtual bool isPresented() const = 0;
    virtual QString title() const = 0;
    virtual QString message() const = 0;
    static QString confirmTitle() { return QStringLiteral("Close and Discard Changes"); }
    static QString cancelTitle() { return QStringLiteral("Cancel"); }
    // The confirming button's title for what is pending now; a close that is not about
    // documents names its own.
    virtual QString confirmText() const { return confirmTitle(); }

    // "Close and Discard Changes".
    Q_INVOKABLE virtual void confirm() = 0;
    // The dialog went away without confirming ("Cancel", Escape, a click outside).
    Q_INVOKABLE virtual void dismiss() = 0;

signals:
    void presentedChanged();

protected:
    // A request is on screen (again).
    void markShown() { ++m_shownGeneration; }
    // The dialog was dismissed: the request it showed stays confirmable to the end of this
    // turn of the event loop, then `forgetShown` runs unless another request was shown since.
    void expireShown()
    {
        const quint64 generation = m_shownGeneration;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_shownGeneration)
                    forgetShown();
            },
            Qt::QueuedConnection);
    }
    virtual void forgetShown() {}

    // Puts `next` up as the pending request (none takes the dialog down); a request put up
    // stays confirmable as the shown one. Announced only when the pending request changed.
    template <typename Request>
    void present(std::optional<Request>& pending, std::optional<Request>& shown, std::optional<Request> next)
    {
        if (next) {
            shown = next;
            markShown();
        }
        if (pending == next)
            return;
        pending = std::move(next);
        emit presentedChanged();
    }

private:
    quint64 m_shownGeneration = 0;
};

} // namespace qv
