#pragma once

#include "AnchoredMenuButton.h"
#include "PaneMenuSpec.h"

#include <QPointer>

namespace qv {

// The behaviour behind a `PaneMenuButton`: presents the pane's own menu under the button.
class PaneMenuButtonModel : public AnchoredMenuButton {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PaneMenuSpec* spec READ spec WRITE setSpec NOTIFY specChanged)
public:
    explicit PaneMenuButtonModel(QObject* parent = nullptr) : AnchoredMenuButton(parent) {}

    PaneMenuSpec* spec() const { return m_spec.data(); }
    void setSpec(PaneMenuSpec* spec)
    {
        if (m_spec == spec)
            return;
        m_spec = spec;
        emit specChanged();
    }

    ContextMenuSpec buildSpec() const override { return m_spec ? m_spec->spec() : ContextMenuSpec{}; }

signals:
    void specChanged();

private:
    QPointer<PaneMenuSpec> m_spec;
};

} // namespace qv
