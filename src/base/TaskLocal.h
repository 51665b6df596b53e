#pragma once

#include <QHash>

#include <memory>
#include <utility>

namespace qv {

// Values that belong to a piece of work rather than to a thread: bound for the work that runs
// inside a scope, and for the work it hands on. Handing on goes through `TaskLocal::bind`,
// which the serial queues apply to every task they are given, so a value bound around a call also
// reaches the tasks that call starts on other threads, and a task keeps the values that were
// bound when it was created even if it runs after the scope has ended.
//
// A key is the address of a static object of the owner's, so owners never collide.
namespace TaskLocal {

using Key = const void*;
using Values = std::shared_ptr<const QHash<Key, std::shared_ptr<void>>>;

// The values of the running work; none outside every scope.
Values current();

// The value bound to `key` for the running work, or none.
std::shared_ptr<void> value(Key key);

// Makes `values` the running work's values for the scope's life (what `bind` does around a
// task); scopes nest and restore what was there before.
class ContextScope {
public:
    explicit ContextScope(Values values);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Values m_previous;
};

// Binds one value on top of the running work's values for the scope's life.
class ValueScope {
public:
    ValueScope(Key key, std::shared_ptr<void> value);

private:
    ContextScope m_scope;
};

// Wraps a task so that it runs with the values bound where it was wrapped.
template <class F>
auto bind(F task)
{
    return [values = current(), task = std::move(task)](auto&&... args) mutable {
        ContextScope scope(values);
        return task(std::forward<decltype(args)>(args)...);
    };
}

} // namespace TaskLocal

} // namespace qv
