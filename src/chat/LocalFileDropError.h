#pragma once

#include <QString>

namespace qv {

// Why a drop, paste or pick could not be attached. description() is the sentence the
// composer shows; the name in a payload is the attachment's display name.
class LocalFileDropError {
public:
    enum class Case { tooManyItems, fileTooLarge, unsupportedFile, stagingFailed, noLocalFiles, totalTooLarge };

    static LocalFileDropError tooManyItems(int count) { return {Case::tooManyItems, count, {}}; }
    static LocalFileDropError fileTooLarge(const QString& name) { return {Case::fileTooLarge, 0, name}; }
    static LocalFileDropError unsupportedFile(const QString& name) { return {Case::unsupportedFile, 0, name}; }
    static LocalFileDropError stagingFailed(const QString& name) { return {Case::stagingFailed, 0, name}; }
    static LocalFileDropError noLocalFiles() { return {Case::noLocalFiles, 0, {}}; }
    static LocalFileDropError totalTooLarge() { return {Case::totalTooLarge, 0, {}}; }

    Case kind() const { return m_case; }
    int count() const { return m_count; }
    const QString& name() const { return m_name; }
    QString description() const;

    bool operator==(const LocalFileDropError&) const = default;

private:
    LocalFileDropError(Case c, int count, QString name) : m_case(c), m_count(count), m_name(std::move(name)) {}

    Case m_case;
    int m_count;
    QString m_name;
};

} // namespace qv
