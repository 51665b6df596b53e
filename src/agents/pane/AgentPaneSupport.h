#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// What the agent screens' views ask of C++ beyond their models: the pasteboard, and the
// texts of an engine chip by the engine's raw value.
class AgentPaneSupport : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AgentPaneSupport)
    QML_SINGLETON
public:
    using QObject::QObject;

    // Replaces the pasteboard's content with the text alone, as plain text.
    Q_INVOKABLE static void copyPlainText(const QString& text);
    Q_INVOKABLE static QString engineName(const QString& engine);
    Q_INVOKABLE static QString engineSubtitle(const QString& engine, bool installed, bool probed);
    Q_INVOKABLE static QString engineTooltip(const QString& engine);
};

} // namespace qv
