#include "panes/files/FilesStatusStrip.h"

#include "panes/files/FilesDocument.h"

namespace qv {

QString FilesStatusStrip::caretLabel(const FilesCaret& caret)
{
    QString label = QStringLiteral("Ln %1, Col %2").arg(caret.line).arg(caret.column);
    if (caret.selectionLength > 0)
        label += QStringLiteral(" (%1)").arg(caret.selectionLength);
    return label;
}

QString FilesStatusStrip::documentSummary(const FilesDocument& document)
{
    const QString indentation = document.indent.kind == FilesIndent::Kind::tabs
        ? QStringLiteral("Tabs")
        : QStringLiteral("%1 spaces").arg(std::max(document.indent.width, 1));
    return QStringList{filesLanguage::displayName(document.language), indentation,
                       FilesTextForm::label(document.form.encoding), FilesTextForm::label(document.form.lineEnding)}
        .join(QStringLiteral(" \u00B7 "));
}

} // namespace qv
