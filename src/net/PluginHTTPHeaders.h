#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace qv {

// The header lines of a request or response: one entry per distinct name, in the order the
// names first appeared. Names keep their case: "Host" and "host" are two entries, and a
// later line under exactly the same name replaces the earlier value in its place.
class PluginHTTPHeaders {
public:
    using Entry = std::pair<QString, QString>;

    PluginHTTPHeaders() = default;
    PluginHTTPHeaders(std::initializer_list<Entry> entries);

    // Stores `value` under exactly `name`, replacing an entry of that exact name.
    void set(const QString& name, const QString& value);
    // The value stored under exactly `name`.
    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const { return m_index.contains(name); }
    // The value of the first entry whose name equals `name` ignoring case.
    std::optional<QString> firstIgnoringCase(QStringView name) const;

    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const PluginHTTPHeaders& other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
    // Position of each exact name in m_entries, so a block of thousands of lines stays linear.
    QHash<QString, qsizetype> m_index;
};

} // namespace qv
