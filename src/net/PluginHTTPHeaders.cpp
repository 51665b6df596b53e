/*
 * Keeps the entries in a list for their order and, in a hash, the list position of each exact
 * name; positions stay right because entries are only appended or overwritten in place.
 */
#include "PluginHTTPHeaders.h"

namespace qv {

PluginHTTPHeaders::PluginHTTPHeaders(std::initializer_list<Entry> entries)
{
    for (const auto& [name, value] : entries)
        set(name, value);
}

void PluginHTTPHeaders::set(const QString& name, const QString& value)
{
    const auto found = m_index.constFind(name);
    if (found != m_index.constEnd()) {
        m_entries[*found].second = value;
        return;
    }
    // The size before the append is the new entry's position, so the index is filled first.
    m_index.insert(name, m_entries.size());
    m_entries.append({name, value});
}

std::optional<QString> PluginHTTPHeaders::value(const QString& name) const
{
    const auto found = m_index.constFind(name);
    if (found == m_index.constEnd())
        return std::nullopt;
    return m_entries.at(*found).second;
}

std::optional<QString> PluginHTTPHeaders::firstIgnoringCase(QStringView name) const
{
    // The index matches exact case only, hence the walk through the list.
    for (const auto& [key, value] : m_entries)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace qv
