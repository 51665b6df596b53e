#include "PaneNode.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int rowLength = 4;

size_t combine(size_t seed, size_t value) { return ::qHashMulti(seed, value); }

// -0.0 equals 0.0, so it must hash like it.
size_t hashSize(double size, size_t seed) { return ::qHash(size == 0 ? 0.0 : size, seed); }

} // namespace

QList<double> equalSizes(qsizetype count)
{
    return QList<double>(count, count > 0 ? 1.0 / double(count) : 0.0);
}

QList<double> normalizedSizes(const QList<double>& sizes)
{
    QList<double> out;
    out.reserve(sizes.size());
    double sum = 0;
    for (double size : sizes) {
        const double kept = std::isfinite(size) && size > 0 ? size : 0.0;
        out.append(kept);
        sum += kept;
    }
    // Finite positives can still add up to infinity.
    if (!(sum > 0) || !std::isfinite(sum))
        return equalSizes(sizes.size());
    for (double& size : out)
        size /= sum;
    return out;
}

PaneNode PaneNode::leaf(QUuid id, QUuid sessionID)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::leaf;
    data->id = id;
    data->sessionID = sessionID;
    data->hash = combine(combine(combine(0, 0), ::qHash(id)), ::qHash(sessionID));
    return PaneNode(std::move(data));
}

PaneNode PaneNode::split(QUuid id, SplitAxis axis, QList<PaneNode> children, QList<double> sizes)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::split;
    data->id = id;
    data->axis = axis;
    data->depth = 1;
    data->widest = int(std::min<qsizetype>(children.size(), INT_MAX));
    data->leafCount = 0;
    size_t h = combine(combine(combine(0, 1), ::qHash(id)), qHash(axis));
    for (const PaneNode& child : children) {
        data->depth = std::max(data->depth, child.depth() + 1);
        data->widest = std::max(data->widest, child.widestSplit());
        data->leafCount += child.leafCount();
        h = combine(h, child.hash());
    }
    h = combine(h, size_t(sizes.size()));
    for (double size : sizes)
        h = hashSize(size, h);
    data->hash = h;
    data->children = std::move(children);
    data->sizes = std::move(sizes);
    return PaneNode(std::move(data));
}

std::optional<PaneNode> PaneNode::restoredSplit(QUuid id, SplitAxis axis, QList<PaneNode> children, QList<double> sizes)
{
    if (children.size() > maxChildren)
        return std::nullopt;
    for (const PaneNode& child : children) {
        if (!child.withinLimits() || child.depth() + 1 > maxDepth)
            return std::nullopt;
    }
    QList<double> fitted = sizes.size() == children.size() ? normalizedSizes(sizes) : equalSizes(children.size());
    return split(id, axis, std::move(children), std::move(fitted));
}

QList<double> PaneNode::effectiveSizes() const
{
    return sizes().size() == children().size() ? sizes() : equalSizes(children().size());
}

QList<QUuid> PaneNode::sessionIDs() const
{
    QList<QUuid> out;
    out.reserve(leafCount());
    appendSessionIDs(out);
    return out;
}

void PaneNode::appendSessionIDs(QList<QUuid>& out) const
{
    if (isLeaf()) {
        out.append(sessionID());
        return;
    }
    for (const PaneNode& child : children())
        child.appendSessionIDs(out);
}

bool PaneNode::containsSession(const QUuid& session) const
{
    if (isLeaf())
        return sessionID() == session;
    return std::any_of(children().begin(), children().end(),
                       [&](const PaneNode& child) { return child.containsSession(session); });
}

std::optional<PaneNode> PaneNode::inserting(const QUuid& target, SplitAxis axis, const QUuid& newSession,
                                            UuidSource& ids) const
{
    auto result = insertingUnchecked(target, axis, newSession, ids);
    if (!result || !result->withinLimits())
        return std::nullopt;
    return result;
}

std::optional<PaneNode> PaneNode::insertingUnchecked(const QUuid& target, SplitAxis axis, const QUuid& newSession,
                                                     UuidSource& ids) const
{
    if (isLeaf()) {
        if (sessionID() != target)
            return std::nullopt;
        const QUuid splitID = ids.next();
        return split(splitID, axis, {*this, leaf(ids.next(), newSession)}, {0.5, 0.5});
    }

    if (axis == this->axis()) {
        const auto& kids = children();
        const auto at = std::find_if(kids.begin(), kids.end(), [&](const PaneNode& child) {
            return child.isLeaf() && child.sessionID() == target;
        });
        if (at != kids.end()) {
            QList<PaneNode> grown = kids;
            grown.insert(std::distance(kids.begin(), at) + 1, leaf(ids.next(), newSession));
            if (axis == SplitAxis::vertical && grown.size() > rowLength)
                return reflowRows(id(), grown, ids);
            const qsizetype count = grown.size();
            return split(id(), axis, std::move(grown), equalSizes(count));
        }
    }

    for (qsizetype i = 0; i < children().size(); ++i) {
        auto inserted = children()[i].insertingUnchecked(target, axis, newSession, ids);
        if (!inserted)
            continue;
        QList<PaneNode> kids = children();
        // A stack absorbs a stack that grew inside it, so an overflowing row adds a row
        // here instead of nesting a second stack. Rows are never merged that way.
        if (inserted->isSplit() && inserted->axis() == this->axis() && this->axis() == SplitAxis::horizontal) {
            kids.removeAt(i);
            for (qsizetype k = 0; k < inserted->children().size(); ++k)
                kids.insert(i + k, inserted->children()[k]);
            const qsizetype count = kids.size();
            return split(id(), this->axis(), std::move(kids), equalSizes(count));
        }
        kids[i] = *inserted;
        return split(id(), this->axis(), std::move(kids), sizes());
    }
    return std::nullopt;
}

PaneNode PaneNode::reflowRows(const QUuid& splitID, const QList<PaneNode>& children, UuidSource& ids)
{
    QList<PaneNode> rows;
    for (qsizetype start = 0; start < children.size(); start += rowLength) {
        const QList<PaneNode> chunk = children.mid(start, rowLength);
        if (chunk.size() == 1) {
            rows.append(chunk.first());
            continue;
        }
        const QUuid rowID = start == 0 ? splitID : ids.next();
        rows.append(split(rowID, SplitAxis::vertical, chunk, equalSizes(chunk.size())));
    }
    if (rows.size() == 1)
        return rows.first();
    const qsizetype count = rows.size();
    return split(ids.next(), SplitAxis::horizontal, std::move(rows), equalSizes(count));
}

std::optional<PaneNode> PaneNode::removing(const QUuid& session) const
{
    if (isLeaf()) {
        if (sessionID() == session)
            return std::nullopt;
        return *this;
    }
    const auto& kids = children();
    const auto at = std::find_if(kids.begin(), kids.end(),
                                 [&](const PaneNode& child) { return child.containsSession(session); });
    if (at == kids.end())
        return *this;
    const qsizetype i = std::distance(kids.begin(), at);
    QList<double> fractions = effectiveSizes();
    QList<PaneNode> rest = kids;
    if (auto pruned = at->removing(session)) {
        rest[i] = *pruned;
        return split(id(), axis(), std::move(rest), std::move(fractions));
    }
    rest.removeAt(i);
    fractions.removeAt(i);
    if (rest.size() == 1)
        return rest.first();
    return split(id(), axis(), std::move(rest), normalizedSizes(fractions));
}

PaneNode PaneNode::movingDivider(const QUuid& splitID, int index, double fraction, double minimum) const
{
    if (isLeaf())
        return *this;
    if (id() != splitID) {
        QList<PaneNode> kids = children();
        bool changed = false;
        for (PaneNode& child : kids) {
            PaneNode moved = child.movingDivider(splitID, index, fraction, minimum);
            if (!moved.sameNode(child)) {
                child = std::move(moved);
                changed = true;
            }
        }
        return changed ? split(id(), axis(), std::move(kids), sizes()) : *this;
    }

    // A pointer position that is not a number would otherwise write NaN into the sizes,
    // and a negative minimum would let a pane's share fall below zero.
    if (!std::isfinite(fraction) || !std::isfinite(minimum))
        return *this;
    minimum = std::max(minimum, 0.0);

    QList<double> fractions = effectiveSizes();
    if (index < 0 || qsizetype(index) + 1 >= fractions.size())
        return *this;
    double prefix = 0;
    for (int k = 0; k < index; ++k)
        prefix += fractions[k];
    const double pair = fractions[index] + fractions[index + 1];
    const double low = prefix + minimum;
    const double high = prefix + pair - minimum;
    if (!(low < high))
        return *this;
    double t = fraction <= low ? low : fraction;
    if (high < t)
        t = high;
    fractions[index] = t - prefix;
    fractions[index + 1] = pair - (t - prefix);
    return split(id(), axis(), children(), std::move(fractions));
}

PaneNode PaneNode::mapLeaves(const std::function<QUuid(const QUuid&)>& transform) const
{
    if (isLeaf())
        return leaf(id(), transform(sessionID()));
    QList<PaneNode> kids;
    kids.reserve(children().size());
    for (const PaneNode& child : children())
        kids.append(child.mapLeaves(transform));
    return split(id(), axis(), std::move(kids), sizes());
}

QUuid PaneNode::swappedSessionID(const QUuid& x, const QUuid& a, const QUuid& b)
{
    if (x == a)
        return b;
    if (x == b)
        return a;
    return x;
}

PaneNode PaneNode::equalized() const
{
    if (isLeaf())
        return *this;
    QList<PaneNode> kids;
    kids.reserve(children().size());
    for (const PaneNode& child : children())
        kids.append(child.equalized());
    const qsizetype count = kids.size();
    return split(id(), axis(), std::move(kids), equalSizes(count));
}

namespace {
qsizetype gridRowLength(qsizetype count)
{
    return count <= 4 ? 2 : (count <= 6 ? 3 : rowLength);
}
} // namespace

bool PaneNode::gridHolds(qsizetype count)
{
    return count >= 1 && (count + gridRowLength(count) - 1) / gridRowLength(count) <= maxChildren;
}

std::optional<PaneNode> PaneNode::grid(const QList<QUuid>& sessions, UuidSource& ids)
{
    const qsizetype n = sessions.size();
    if (!gridHolds(n))
        return std::nullopt;
    if (n == 1)
        return leaf(ids.next(), sessions.first());
    const qsizetype perRow = gridRowLength(n);
    QList<PaneNode> rows;
    for (qsizetype start = 0; start < n; start += perRow) {
        const QList<QUuid> row = sessions.mid(start, perRow);
        if (row.size() == 1) {
            rows.append(leaf(ids.next(), row.first()));
            continue;
        }
        const QUuid rowID = ids.next();
        QList<PaneNode> leaves;
        for (const QUuid& session : row)
            leaves.append(leaf(ids.next(), session));
        rows.append(split(rowID, SplitAxis::vertical, std::move(leaves), equalSizes(row.size())));
    }
    if (rows.size() == 1)
        return rows.first();
    const qsizetype count = rows.size();
    return split(ids.next(), SplitAxis::horizontal, std::move(rows), equalSizes(count));
}

bool PaneNode::operator==(const PaneNode& other) const
{
    if (sameNode(other))
        return true;
    const Data& a = *m_data;
    const Data& b = *other.m_data;
    if (a.hash != b.hash || a.kind != b.kind || a.id != b.id)
        return false;
    if (a.kind == Kind::leaf)
        return a.sessionID == b.sessionID;
    // Not QList's ==, which compares doubles bytewise: -0.0 must equal 0.0 and NaN nothing.
    return a.axis == b.axis
           && std::equal(a.sizes.begin(), a.sizes.end(), b.sizes.begin(), b.sizes.end())
           && a.children == b.children;
}

} // namespace qv
