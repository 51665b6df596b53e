/*
 * Builds the header's path, size and tooltip texts and runs the timer that hides the size again.
 * The text functions are static and keep no state; paths pass through escapedForOneLine() last,
 * after trimming and shortening, so that those steps work on the real path. flashSize() and its
 * timer share the showing flag, which changes only in setShowingSize().
 */
#include "terminal/session/SessionMeta.h"

#include <QStringList>

namespace qv {

namespace {

bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c || c == 0xfffd;
}

QString escape(char32_t c)
{
    switch (c) {
    case 0x1b: return QStringLiteral("\\e");
    case '\n': return QStringLiteral("\\n");
    case '\r': return QStringLiteral("\\r");
    case '\t': return QStringLiteral("\\t");
    default: break;
    }
    if (c <= 0xff)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

QString escapedForOneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A lone surrogate is no character: it stands for bytes that were not UTF-8.
        if (ch.isSurrogate()) {
            // A valid pair is copied whole and the index moves past its low half. It needs no
            // escape check, since needsEscape() lists nothing above 0xffff.
            if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += ch;
                out += text.at(++i);
            } else {
                out += escape(0xfffd);
            }
            continue;
        }
        if (needsEscape(ch.unicode()))
            out += escape(ch.unicode());
        else
            out += ch;
    }
    return out;
}

SessionMeta::SessionMeta(SessionTimerSource& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

std::optional<QString> SessionMeta::pathText(const std::optional<QString>& currentDirectory,
                                             const QString& workspacePath)
{
    if (!currentDirectory || currentDirectory->isEmpty())
        return std::nullopt;
    const QString p = trimTrailingSlashes(*currentDirectory);
    const QString w = trimTrailingSlashes(workspacePath);
    if (p == w)
        return std::nullopt;
    // The slash test keeps a sibling with the same prefix out: for the workspace /work/app,
    // /work/app/src gives "src", while /work/app2 falls through to the abbreviated path.
    if (!w.isEmpty() && p.size() > w.size() && p.startsWith(w) && p.at(w.size()) == QLatin1Char('/'))
        return escapedForOneLine(p.mid(w.size() + 1));
    return escapedForOneLine(abbreviateHomePath(p));
}

std::optional<QString> SessionMeta::sizeText(int cols, int rows)
{
    if (cols < 1 || rows < 1)
        return std::nullopt;
    return QString::number(cols) + QChar(0x00d7) + QString::number(rows);
}

QString SessionMeta::tooltipText(const std::optional<QString>& currentDirectory, int cols, int rows)
{
    QStringList parts;
    if (currentDirectory && !currentDirectory->isEmpty())
        parts << escapedForOneLine(abbreviateHomePath(*currentDirectory));
    if (const auto size = sizeText(cols, rows))
        parts << *size;
    return parts.join(QStringLiteral("  \u00b7  "));
}

void SessionMeta::flashSize(bool newValueIsZero)
{
    if (newValueIsZero)
        return;
    setShowingSize(true);
    // Each change starts the wait afresh: the size stays until 1.4 s after the last one.
    m_hideTimer = ScheduledWork(m_timers, kSizeShownFor, [this] {
        // Forgotten before the signal goes out: a slot that calls flashSize() arms a new wait,
        // which a release afterwards would lose.
        m_hideTimer.release();
        setShowingSize(false);
    });
}

void SessionMeta::setShowingSize(bool showing)
{
    // Repeated resizes while the size is showing restart the timer but emit no further signal.
    if (m_showingSize == showing)
        return;
    m_showingSize = showing;
    emit showingSizeChanged();
}

} // namespace qv
