/*
 * Turns an option's current property values into a plain row, a snapshot that later property
 * changes do not reach.
 */
#include "ui/kit/ChatSelectOption.h"

#include <QPointer>

namespace qv {

ChatSelectOption::ChatSelectOption(QObject* parent)
    : QObject(parent)
{
}

ChatSelectRow ChatSelectOption::row()
{
    ChatSelectRow row;
    row.id = m_rowId;
    row.title = m_title;
    row.detail = m_detail;
    row.agent = CodingAgent::fromRawValue(m_agent);
    row.icon = m_icon;
    row.badge = m_badge;
    row.isSelected = m_selected;
    row.showsRuleBefore = m_showsRuleBefore;
    row.sectionTitle = m_sectionTitle;
    // The row can outlive this object, so the action holds a guarded pointer instead of a bare
    // one.
    row.action = [option = QPointer<ChatSelectOption>(this)] {
        if (option)
            emit option->chosen();
    };
    return row;
}

} // namespace qv
