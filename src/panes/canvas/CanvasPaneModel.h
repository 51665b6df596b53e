#pragma once

#include "PaneCellModel.h"

#include "panes/store/CanvasSession.h"

namespace qv {

// What a canvas pane's cell shows: its header's menu, opened from the overflow button and
// by a secondary click on the header, and the body's description for accessibility.
class CanvasPaneModel : public PaneCellModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::CanvasSession* session READ session WRITE setSession NOTIFY sessionChanged)
    // Names the workspace as it was called when the pane opened.
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY sessionChanged)
public:
    explicit CanvasPaneModel(QObject* parent = nullptr);

    CanvasSession* session() const { return m_session; }
    void setSession(CanvasSession* session);
    QString accessibleValue() const;

protected:
    std::optional<QUuid> paneID() const override;
    ContextMenuSpec buildMenu() override;

private:
    QPointer<CanvasSession> m_session;
};

} // namespace qv
