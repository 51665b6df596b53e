#include "PaneLayout.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double halfGap = PaneLayout::gap / 2;
// Panes touching within this many points count as lying in a direction.
constexpr double directionSlack = 1;
// Gaps this close count as equal when choosing a neighbour.
constexpr double gapTie = 0.5;

// The far edges must be finite too: a finite origin plus a finite size can overflow.
PaneRect layoutBounds(const PaneRect& rect)
{
    if (rect.isFinite() && rect.width >= 0 && rect.height >= 0 && std::isfinite(rect.x + rect.width)
        && std::isfinite(rect.y + rect.height))
        return rect;
    return {std::isfinite(rect.x) ? rect.x : 0.0, std::isfinite(rect.y) ? rect.y : 0.0, 0, 0};
}

// A share of `available` points. Trees from anywhere but the operations may carry sizes
// that are not fractions; none of them may yield a negative or non-finite extent.
double shareOf(double available, double size)
{
    const double raw = available * size;
    return roundedHalfAwayFromZero(std::isnan(raw) ? 0.0 : std::clamp(raw, 0.0, available));
}

} // namespace

PaneLayout PaneLayout::layout(const PaneNode& root, const PaneRect& rect)
{
    PaneLayout out;
    out.m_leaves.reserve(root.leafCount());
    out.place(root, layoutBounds(rect));
    return out;
}

void PaneLayout::place(const PaneNode& node, const PaneRect& rect)
{
    if (node.isLeaf()) {
        m_leaves.append({node.sessionID(), rect});
        return;
    }
    const QList<PaneNode>& children = node.children();
    const qsizetype n = children.size();
    const QList<double> sizes = node.effectiveSizes();
    const bool across = node.axis() == SplitAxis::vertical;
    const double length = across ? rect.width : rect.height;
    const double available = std::max(length - double(n - 1) * gap, 0.0);
    double cursor = across ? rect.x : rect.y;
    const double end = across ? rect.x + rect.width : rect.y + rect.height;

    for (qsizetype i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const double extent = last ? std::max(end - cursor, 0.0) : shareOf(available, sizes[i]);
        const PaneRect childRect = across ? PaneRect{cursor, rect.y, extent, rect.height}
                                          : PaneRect{rect.x, cursor, rect.width, extent};
        place(children[i], childRect);
        if (!last) {
            const PaneRect bar = across ? PaneRect{cursor + extent, rect.y, gap, rect.height}
                                        : PaneRect{rect.x, cursor + extent, rect.width, gap};
            m_dividers.append({node.id(), node.axis(), int(i), bar, rect});
        }
        cursor += extent + gap;
    }
}

std::optional<PaneLayout::Leaf> PaneLayout::hitTest(QPointF point, double tolerance) const
{
    if (m_leaves.isEmpty())
        return std::nullopt;
    for (const Leaf& leaf : m_leaves) {
        if (leaf.frame.contains(point))
            return leaf;
    }
    const Leaf* nearest = &m_leaves.first();
    double nearestDistance = nearest->frame.distanceTo(point);
    for (const Leaf& leaf : m_leaves) {
        const double distance = leaf.frame.distanceTo(point);
        if (distance < nearestDistance) {
            nearest = &leaf;
            nearestDistance = distance;
        }
    }
    if (nearestDistance <= tolerance)
        return *nearest;
    return std::nullopt;
}

std::optional<PaneRect> PaneLayout::frame(const QUuid& session) const
{
    for (const Leaf& leaf : m_leaves) {
        if (leaf.sessionID == session)
            return leaf.frame;
    }
    return std::nullopt;
}

std::optional<QUuid> PaneLayout::neighbor(const QUuid& session, PaneDirection direction) const
{
    const auto current = frame(session);
    if (!current)
        return std::nullopt;
    const PaneRect& c = *current;

    const auto liesInDirection = [&](const PaneRect& f) {
        switch (direction) {
        case PaneDirection::left: return f.maxX() <= c.minX() + directionSlack;
        case PaneDirection::right: return f.minX() >= c.maxX() - directionSlack;
        case PaneDirection::up: return f.maxY() <= c.minY() + directionSlack;
        case PaneDirection::down: return f.minY() >= c.maxY() - directionSlack;
        }
        return false;
    };
    const auto overlapsAcross = [&](const PaneRect& f) {
        if (direction == PaneDirection::left || direction == PaneDirection::right)
            return f.maxY() > c.minY() && f.minY() < c.maxY();
        return f.maxX() > c.minX() && f.minX() < c.maxX();
    };
    const auto gapTo = [&](const PaneRect& f) {
        switch (direction) {
        case PaneDirection::left: return c.minX() - f.maxX();
        case PaneDirection::right: return f.minX() - c.maxX();
        case PaneDirection::up: return c.minY() - f.maxY();
        case PaneDirection::down: return f.minY() - c.maxY();
        }
        return 0.0;
    };

    QList<const Leaf*> candidates;
    for (const Leaf& leaf : m_leaves) {
        if (leaf.sessionID != session && liesInDirection(leaf.frame))
            candidates.append(&leaf);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    if (std::any_of(candidates.begin(), candidates.end(), [&](const Leaf* l) { return overlapsAcross(l->frame); }))
        candidates.removeIf([&](const Leaf* l) { return !overlapsAcross(l->frame); });

    const double centre = c.midX() + c.midY();
    const auto centreDistance = [&](const PaneRect& f) { return std::fabs(f.midX() + f.midY() - centre); };
    const Leaf* best = candidates.first();
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const Leaf* candidate = candidates[i];
        const double gapC = gapTo(candidate->frame);
        const double gapBest = gapTo(best->frame);
        if (std::fabs(gapC - gapBest) <= gapTie) {
            if (centreDistance(candidate->frame) < centreDistance(best->frame))
                best = candidate;
        } else if (gapC < gapBest) {
            best = candidate;
        }
    }
    return best->sessionID;
}

QString PaneLayout::Divider::identity() const
{
    return splitID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(index);
}

PaneLayout::DividerDrag PaneLayout::Divider::dragFraction(qsizetype childCount, QPointF pointer) const
{
    const bool stacked = axis == SplitAxis::horizontal;
    const double length = stacked ? splitFrame.height : splitFrame.width;
    const double origin = stacked ? splitFrame.minY() : splitFrame.minX();
    const double coordinate = stacked ? pointer.y() : pointer.x();
    double available = length - double(childCount - 1) * gap;
    if (!(available > 1))
        available = 1;
    const double fraction = (coordinate - origin - double(index) * gap - halfGap) / available;
    const double minimum = std::min(minimumPaneLength / available, 0.5);
    return {fraction, minimum};
}

size_t qHash(const PaneLayout::Leaf& leaf, size_t seed)
{
    return ::qHashMulti(seed, leaf.sessionID, leaf.frame);
}

size_t qHash(const PaneLayout::Divider& divider, size_t seed)
{
    return ::qHashMulti(seed, divider.splitID, divider.axis, divider.index, divider.frame, divider.splitFrame);
}

} // namespace qv
