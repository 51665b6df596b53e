#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Takes the launch chord (Ctrl+Shift+Return) from the goal editor before its own key
// routing, which would read it as Shift+Return and break the line, and reports it as
// `triggered`. Installed last, so it sees the editor's keys first.
class AutoPilotEngageChord : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
public:
    explicit AutoPilotEngageChord(QObject* parent = nullptr);

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void targetChanged();
    void triggered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();

    QPointer<QQuickItem> m_target;
};

} // namespace qv
