/*
 * Gives the pane tests small numbers in place of random ids and renders trees as one-line strings,
 * so an expected tree can be written by hand. uuid() turns a number into an id and shortID() turns
 * it back, while CountingUuids hands out such ids in order. describe() prints a tree with them,
 * and the PrintTo overloads make gtest show the same text when a comparison fails.
 */
#pragma once

#include "panes/PaneLayout.h"
#include "panes/PaneNode.h"
#include "base/UuidSource.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <ostream>

namespace qv::test {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr auto V = SplitAxis::vertical;
constexpr auto H = SplitAxis::horizontal;

// A readable UUID: 00000000-0000-0000-0000-<n as 12 decimal digits>.
inline QUuid uuid(qint64 n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Fresh ids counting up from `first`, so a test knows which node got which id.
class CountingUuids final : public UuidSource {
public:
    explicit CountingUuids(qint64 first = 1000) : m_next(first) {}
    QUuid next() override { return uuid(m_next++); }
    qint64 peek() const { return m_next; }

private:
    qint64 m_next;
};

inline QString shortID(const QUuid& id)
{
    const QString text = id.toString(QUuid::WithoutBraces);
    // The prefix is 24 characters long, so mid(24) is the decimal part and uuid(7) prints as 7.
    // Other ids keep their first 8 hex digits.
    return text.startsWith(QLatin1String("00000000-0000-0000-0000-")) ? QString::number(text.mid(24).toLongLong())
                                                                      : text.left(8);
}

// "V#7[1,2](0.5,0.5)": a split's axis, id, children and sizes; a leaf by its session.
inline QString describe(const PaneNode& node)
{
    if (node.isLeaf())
        return shortID(node.sessionID());
    QStringList kids;
    for (const PaneNode& child : node.children())
        kids << describe(child);
    QStringList sizes;
    for (double size : node.sizes())
        sizes << QString::number(size, 'g', 6);
    return QStringLiteral("%1#%2[%3](%4)")
        .arg(node.axis() == SplitAxis::vertical ? QStringLiteral("V") : QStringLiteral("H"), shortID(node.id()),
             kids.join(QLatin1Char(',')), sizes.join(QLatin1Char(',')));
}

inline QList<QUuid> uuids(std::initializer_list<qint64> numbers)
{
    QList<QUuid> out;
    for (qint64 n : numbers)
        out << uuid(n);
    return out;
}

// The node id is the session plus 500, so leafOf(1) is node 501 and a mix-up of node and session
// ids shows.
inline PaneNode leafOf(qint64 session) { return PaneNode::leaf(uuid(session + 500), uuid(session)); }

} // namespace qv::test

namespace qv {
inline void PrintTo(const PaneNode& node, std::ostream* os) { *os << test::describe(node).toStdString(); }
inline void PrintTo(const PaneRect& r, std::ostream* os)
{
    *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}
} // namespace qv

// QUuid lives in the global namespace, so gtest's argument-dependent lookup finds the overload
// here and not in qv.
inline void PrintTo(const QUuid& id, std::ostream* os) { *os << qv::test::shortID(id).toStdString(); }
