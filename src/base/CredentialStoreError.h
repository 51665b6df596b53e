#pragma once

#include <QString>
#include <cstdint>

namespace qv {

// Failures of stored secrets: the random generator refused (with its status), or stored
// encrypted data could not be opened, decoded or sealed.
struct CredentialStoreError {
    enum Kind { randomFailed, corrupt };
    Kind kind = corrupt;
    int32_t status = 0; // the generator's status for randomFailed

    static CredentialStoreError random(int32_t status) { return {randomFailed, status}; }
    static CredentialStoreError corruptData() { return {corrupt, 0}; }

    QString message() const
    {
        return kind == randomFailed
            ? QStringLiteral("Secure random failed (%1).").arg(status)
            : QStringLiteral("Stored session was unreadable.");
    }
};

} // namespace qv
