/*
 * Splits text into single digits of equal width and runs of other characters, and offers the
 * result to QML. Nothing is cached: runs() and width() each measure the text again through
 * tabularRuns, so they agree for the same text and font.
 */
#include "ui/kit/TabularTextLayout.h"

#include "ui/kit/AssignIfChanged.h"

#include <QFontMetricsF>
#include <QVariantMap>

#include <algorithm>

namespace qv {

namespace {
// The ASCII digits only: other scripts' digits keep their own shapes and widths.
bool isFigure(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

std::vector<TabularRun> tabularRuns(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The widest of the ten digits in this font sets the cell for all of them.
    double cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = std::max(cell, metrics.horizontalAdvance(QChar(d)));

    std::vector<TabularRun> runs;
    qsizetype start = 0;
    // Emits the text gathered since the last digit. Between neighbouring digits it is empty and
    // adds no run: "12 MB" gives "1", "2" and " MB".
    auto flushText = [&](qsizetype end) {
        if (end > start) {
            const QString piece = text.mid(start, end - start);
            runs.push_back({piece, metrics.horizontalAdvance(piece), false});
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isFigure(text[i]))
            continue;
        flushText(i);
        runs.push_back({QString(text[i]), cell, true});
        start = i + 1;
    }
    // Text after the last digit has no digit to flush it, so it is added here.
    flushText(text.size());
    return runs;
}

TabularTextLayout::TabularTextLayout(QObject* parent)
    : QObject(parent)
{
}

void TabularTextLayout::setText(const QString& text)
{
    if (assignIfChanged(m_text, text))
        emit changed();
}

void TabularTextLayout::setFont(const QFont& font)
{
    if (assignIfChanged(m_font, font))
        emit changed();
}

QVariantList TabularTextLayout::runs() const
{
    QVariantList list;
    for (const TabularRun& run : tabularRuns(m_text, m_font)) {
        list.append(QVariantMap{{QStringLiteral("text"), run.text},
                                {QStringLiteral("width"), run.width},
                                {QStringLiteral("figure"), run.figure}});
    }
    return list;
}

double TabularTextLayout::width() const
{
    double total = 0;
    for (const TabularRun& run : tabularRuns(m_text, m_font))
        total += run.width;
    return total;
}

} // namespace qv
