#include "panes/files/FilesGutter.h"

#include "panes/files/FilesEditorController.h"
#include "ui/kit/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace qv {

FilesGutter::FilesGutter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

void FilesGutter::setController(FilesEditorController* controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &FilesEditorController::gutterChanged, this, &FilesGutter::refresh);
    emit controllerChanged();
    refresh();
}

void FilesGutter::setBackground(const QColor& color)
{
    if (color == m_background)
        return;
    m_background = color;
    emit colorsChanged();
    update();
}

void FilesGutter::setSeparator(const QColor& color)
{
    if (color == m_separator)
        return;
    m_separator = color;
    emit colorsChanged();
    update();
}

QFont FilesGutter::numberFont() const
{
    return interfaceFont(monospaceFontFamily(), m_controller ? m_controller->gutterFontSize() : 10.0);
}

void FilesGutter::refresh()
{
    double width = 0;
    if (m_controller) {
        qsizetype lines = m_controller->lineIndex().lineCount();
        int digits = 1;
        while (lines >= 10) {
            lines /= 10;
            ++digits;
        }
        width = std::ceil(QFontMetricsF(numberFont()).horizontalAdvance(QString(std::max(digits, 2), u'0'))) + 18;
    }
    if (width != m_preferredWidth) {
        m_preferredWidth = width;
        emit preferredWidthChanged();
    }
    update();
}

QList<FilesGutter::Number> FilesGutter::visibleNumbers() const
{
    QList<Number> numbers;
    if (!m_controller || height() <= 0)
        return numbers;
    QTextDocument* doc = m_controller->document();
    if (!doc)
        return numbers;
    const FilesLineIndex& index = m_controller->lineIndex();
    const QString& text = m_controller->text();
    const int current = m_controller->currentLine();
    // The document's y = 0 sits at the editor's top padding, scrolled by the viewport.
    const double offset = m_controller->textTop() - m_controller->viewportY();
    if (text.isEmpty()) {
        numbers.append({1, offset, current < 2});
        return numbers;
    }
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const double top = m_controller->viewportY() - m_controller->textTop();
    const double bottom = top + height();
    const int first = std::max(0, layout->hitTest(QPointF(0, std::max(0.0, top)), Qt::FuzzyHit));
    for (QTextBlock block = doc->findBlock(first); block.isValid(); block = block.next()) {
        const QTextLayout* blockLayout = block.layout();
        if (!blockLayout || blockLayout->lineCount() == 0)
            continue;
        const double y = blockLayout->position().y() + blockLayout->lineAt(0).y();
        if (y > bottom)
            break;
        const qsizetype start = block.position();
        // The empty line after a final line break gets no number.
        if (start == text.size() && start > 0)
            break;
        const qsizetype line = index.lineOf(start);
        numbers.append({line, y + offset, line == current});
    }
    return numbers;
}

void FilesGutter::paint(QPainter* painter)
{
    painter->fillRect(QRectF(0, 0, width(), height()), m_background);
    painter->fillRect(QRectF(width() - 1, 0, 1, height()), m_separator);
    if (!m_controller)
        return;
    const QFont font = numberFont();
    painter->setFont(font);
    const double lineHeight = QFontMetricsF(font).height();
    // Right-aligned 10 points in from the right edge, never nearer than 8 to the left one.
    const double left = 8;
    const double right = std::max(left, width() - 10);
    for (const Number& number : visibleNumbers()) {
        painter->setPen(number.active ? m_controller->gutterActiveNumberColor() : m_controller->gutterNumberColor());
        painter->drawText(QRectF(left, number.y + 1, right - left, lineHeight), Qt::AlignRight | Qt::AlignTop,
                          QString::number(number.line));
    }
}

void FilesGutter::mousePressEvent(QMouseEvent* event)
{
    QTextDocument* doc = m_controller ? m_controller->document() : nullptr;
    if (!doc) {
        event->ignore();
        return;
    }
    const double y = event->position().y() + m_controller->viewportY() - m_controller->textTop();
    const int position = std::max(0, doc->documentLayout()->hitTest(QPointF(0, y), Qt::FuzzyHit));
    m_controller->selectLine(int(m_controller->lineIndex().lineOf(position)));
    event->accept();
}

} // namespace qv
