#pragma once

#include "ui/kit/ChatSelectRow.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A row of a select menu declared in QML; `chosen` is its action.
//
//     ChatSelectMenu {
//         title: "Codex"
//         options: [
//             ChatSelectOption { rowId: "codex"; title: "Codex"; agent: "codex"; selected: true; onChosen: ... }
//         ]
//     }
class ChatSelectOption : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString rowId MEMBER m_rowId NOTIFY changed)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    Q_PROPERTY(QString detail MEMBER m_detail NOTIFY changed)
    // Raw value of a CodingAgent; anything else means no agent.
    Q_PROPERTY(QString agent MEMBER m_agent NOTIFY changed)
    Q_PROPERTY(QString icon MEMBER m_icon NOTIFY changed)
    Q_PROPERTY(QString badge MEMBER m_badge NOTIFY changed)
    Q_PROPERTY(bool selected MEMBER m_selected NOTIFY changed)
    Q_PROPERTY(bool showsRuleBefore MEMBER m_showsRuleBefore NOTIFY changed)
    Q_PROPERTY(QString sectionTitle MEMBER m_sectionTitle NOTIFY changed)
public:
    explicit ChatSelectOption(QObject* parent = nullptr);

    // The row, whose action emits `chosen` while this option still exists.
    ChatSelectRow row();

signals:
    void changed();
    void chosen();

private:
    QString m_rowId, m_title, m_detail, m_agent, m_icon, m_badge, m_sectionTitle;
    bool m_selected = false;
    bool m_showsRuleBefore = false;
};

} // namespace qv
