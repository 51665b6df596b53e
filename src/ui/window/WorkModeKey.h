#pragma once

#include "panes/InheritedItemKey.h"
#include "ui/window/WorkMode.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace qv {

// The work mode a view stands in, handed down the item tree: an item reads the value set on
// it or, failing that, on its nearest ancestor; agent where nothing set one. The content view
// sets it for the sidebar.
//
//     Item { WorkModeKey.workMode: "code"; Sidebar { } }
//
// In QML the mode is its raw value ("agent", "code", "chat"); any other text is refused with
// a warning and the key keeps what it had.
class WorkModeKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WorkModeKey is an attached value")
    QML_ATTACHED(WorkModeKey)
    Q_PROPERTY(QString workMode READ workModeRaw WRITE setWorkModeRaw RESET resetWorkMode NOTIFY workModeChanged)
public:
    explicit WorkModeKey(QObject* owner);
    static WorkModeKey* qmlAttachedProperties(QObject* owner) { return new WorkModeKey(owner); }

    WorkMode workMode() const { return m_effective; }
    void setWorkMode(WorkMode mode);
    QString workModeRaw() const { return rawValue(m_effective); }
    void setWorkModeRaw(const QString& raw);
    // Back to the inherited value.
    void resetWorkMode();

    // The value for an item, whether or not the item has a key of its own yet.
    static WorkMode of(QQuickItem* item);

signals:
    void workModeChanged();

private:
    friend class InheritedItemKey<WorkModeKey>;
    using Tree = InheritedItemKey<WorkModeKey>;
    void refresh();

    QQuickItem* m_item;
    std::optional<WorkMode> m_own;
    WorkMode m_effective = WorkMode::agent;
};

} // namespace qv
