#pragma once

#include "PaneCloseRequest.h"

#include <QUuid>

#include <variant>

namespace qv {

// The answer to a request to close a pane: it closed, it waits for a confirmation, or no
// live pane answers to the id.
class PaneCloseOutcome {
public:
    enum class Case { closed, confirmation, unavailable };

    static PaneCloseOutcome closed(QUuid id) { return PaneCloseOutcome(Value(std::in_place_index<0>, id)); }
    static PaneCloseOutcome confirmation(PaneCloseRequest request)
    {
        return PaneCloseOutcome(Value(std::in_place_index<1>, std::move(request)));
    }
    static PaneCloseOutcome unavailable() { return PaneCloseOutcome(Value(std::in_place_index<2>)); }

    Case outcome() const { return Case(m_value.index()); }
    // The closed pane's id, for `closed`.
    const QUuid* closedID() const { return std::get_if<0>(&m_value); }
    // The waiting request, for `confirmation`.
    const PaneCloseRequest* request() const { return std::get_if<1>(&m_value); }

    bool operator==(const PaneCloseOutcome&) const = default;

private:
    using Value = std::variant<QUuid, PaneCloseRequest, std::monostate>;
    explicit PaneCloseOutcome(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

} // namespace qv
