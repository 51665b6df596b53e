#include "agents/pane/AgentPaneSupport.h"

#include "agents/pane/EngineChipText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtQml/qqmlextensionplugin.h>

// The memory, skills and chats faces are modules of their own; every binary that loads the
// agent screen must have them, and this unit is always linked with the screen.
Q_IMPORT_QML_PLUGIN(Qv_MemoryPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_AgentChatsPlugin)
// So is the settings face's: the effort picker, the messaging switch and the plugin logos.
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_MessagingPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PluginsPlugin)

namespace qv {

void AgentPaneSupport::copyPlainText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data);
}

QString AgentPaneSupport::engineName(const QString& engine)
{
    const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(engine);
    return agent ? agent->displayName() : QString();
}

QString AgentPaneSupport::engineSubtitle(const QString& engine, bool installed, bool probed)
{
    const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(engine);
    return agent ? engineChip::subtitle(*agent, installed, probed) : QString();
}

QString AgentPaneSupport::engineTooltip(const QString& engine)
{
    const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(engine);
    return agent ? engineChip::tooltip(*agent) : QString();
}

} // namespace qv
