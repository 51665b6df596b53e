#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace qv {

// One /proc/<pid>/stat line. The command name sits in parentheses and may itself hold
// spaces and parentheses, so the fields after it are found from the last ')'.
class ProcStatLine {
public:
    static std::optional<ProcStatLine> parse(const QByteArray& text);

    QByteArray command() const { return m_command; }

    // A field by its number in proc(5), counted from 1: 3 is the state, 14 utime,
    // 20 num_threads, 22 starttime. None when the line is too short or the field is not
    // a decimal number in range.
    std::optional<uint64_t> unsignedField(int number) const;
    std::optional<int64_t> signedField(int number) const;

private:
    QByteArray m_command;
    QList<QByteArray> m_fields; // field 3 onwards
};

// A /proc or /sys file in full; empty when it cannot be read. Such files report no size, so
// the read goes to the end.
QByteArray readKernelFile(const char* path);

} // namespace qv
