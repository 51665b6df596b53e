#pragma once

#include "automation/page/NewRoutineFormModel.h"
#include "automation/page/RoutineRowsModel.h"
#include "ui/kit/ContextMenuSpec.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace qv {

class RoutineStore;

// The behaviour behind the Routines page: every agent's routines as keyed rows, the
// new-routine form while composing, the delete confirmation, and each row action as one
// store call or one call to the window. The page keeps no routine of its own; it redraws
// from what the routine store publishes.
//
// Creating goes to the store first: a refusal keeps the form open with the store's sentence
// and everything typed, and only a stored routine closes it. A failed save or a read-only
// store shows as `warning` above the list until the next good save.
class RoutinesPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::RoutineRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(qv::NewRoutineFormModel* form READ form NOTIFY formChanged)
    Q_PROPERTY(bool composing READ composing NOTIFY composingChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(bool hasAgents READ hasAgents NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY contentChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage CONSTANT)
public:
    // What the page reads and calls outside the routine store; the window supplies it.
    struct Host {
        RoutineStore* routines = nullptr;
        // Every standing agent in store order.
        std::function<QList<RoutineAgentChoice>()> agents;
        // Whether the engine runs chat turns; only those agents are offered in the form.
        std::function<bool(CodingAgent)> hasChatEngine;
        std::function<bool(const QUuid& threadID)> threadExists;
        std::function<void(const QUuid& agentID, const QUuid& threadID)> openThread;
        std::function<void(const QUuid& routineID)> runNow;
        std::function<QDateTime()> now;
        std::function<QTimeZone()> zone;
    };

    explicit RoutinesPageModel(QObject* parent = nullptr);

    void setHost(Host host);
    const Host& host() const { return m_host; }

    RoutineRowsModel* rows() const { return m_rows; }
    NewRoutineFormModel* form() const { return m_form; }
    bool composing() const { return m_composing; }
    bool isEmpty() const;
    bool hasAgents() const;
    QString emptyText() const;
    QString warning() const;
    bool confirming() const { return m_confirming.has_value(); }
    const std::optional<Routine>& confirmingRoutine() const { return m_confirming; }
    QString confirmTitle() const;
    static QString confirmMessage();

    // A fresh form, with the first offered agent chosen.
    Q_INVOKABLE void beginComposing();
    Q_INVOKABLE void cancelComposing();
    Q_INVOKABLE void toggle(const QString& key, bool on);
    Q_INVOKABLE void runNow(const QString& key);
    // Opens the chat the routine's last run started; nothing when its agent or thread is gone.
    Q_INVOKABLE void openLastRun(const QString& key);
    // Asks before deleting: the routine as it is now is what the title names and the
    // removal takes, even if the store changes it meanwhile.
    Q_INVOKABLE void askDelete(const QString& key);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // "Run now", "Open last run" when there is one, and "Delete"; empty for an unknown key.
    ContextMenuSpec menuSpec(const QString& key);

public slots:
    // The stores changed: rows, counts and the warning again.
    void refresh();

signals:
    void formChanged();
    void composingChanged();
    void contentChanged();
    void confirmingChanged();

private:
    std::optional<Routine> routine(const QString& key) const;
    QList<RoutineAgentChoice> agents() const;
    QList<RoutineAgentChoice> offeredAgents() const;
    QDateTime now() const;
    QTimeZone zone() const;
    void setComposing(bool composing);
    void submit(const Routine& routine);

    Host m_host;
    RoutineRowsModel* m_rows;
    NewRoutineFormModel* m_form;
    bool m_composing = false;
    std::optional<Routine> m_confirming;
    QList<QMetaObject::Connection> m_storeConnections;
};

} // namespace qv
