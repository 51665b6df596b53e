#include "panes/files/FilesSplitModel.h"

#include "base/Preferences.h"
#include "panes/files/FilesPaneLayout.h"

namespace qv {

FilesSplitModel::FilesSplitModel(QObject* parent) : FilesSplitModel(Preferences::standard(), parent) {}

FilesSplitModel::FilesSplitModel(Preferences& preferences, QObject* parent) : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == kKey)
            emit widthChanged();
    });
}

void FilesSplitModel::setOfferedWidth(double width)
{
    if (width == m_offered)
        return;
    m_offered = width;
    emit widthChanged();
}

double FilesSplitModel::storedWidth() const
{
    return m_preferences.numberValue(kKey).value_or(filesSplit::kDefaultWidth);
}

double FilesSplitModel::treeWidth() const
{
    return filesSplit::effectiveWidth(storedWidth(), m_offered);
}

QString FilesSplitModel::accessibleValue() const
{
    return filesSplit::accessibleValue(treeWidth());
}

void FilesSplitModel::drag(double translation)
{
    // A drag starts from the width drawn at that moment, whatever is stored.
    if (!m_dragOrigin)
        m_dragOrigin = treeWidth();
    m_preferences.setNumber(kKey, filesSplit::draggedWidth(*m_dragOrigin, translation, m_offered));
}

} // namespace qv
