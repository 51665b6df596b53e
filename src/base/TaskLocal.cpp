#include "TaskLocal.h"

namespace qv::TaskLocal {

namespace {

// Each thread runs one task at a time; this is that task's values.
thread_local Values t_values;

Values with(const Values& values, Key key, std::shared_ptr<void> value)
{
    auto next = values ? std::make_shared<QHash<Key, std::shared_ptr<void>>>(*values)
                       : std::make_shared<QHash<Key, std::shared_ptr<void>>>();
    if (value)
        next->insert(key, std::move(value));
    else
        next->remove(key);
    return next;
}

} // namespace

Values current()
{
    return t_values;
}

std::shared_ptr<void> value(Key key)
{
    return t_values ? t_values->value(key) : nullptr;
}

ContextScope::ContextScope(Values values)
    : m_previous(std::exchange(t_values, std::move(values)))
{
}

ContextScope::~ContextScope()
{
    t_values = std::move(m_previous);
}

ValueScope::ValueScope(Key key, std::shared_ptr<void> value)
    : m_scope(with(t_values, key, std::move(value)))
{
}

} // namespace qv::TaskLocal
