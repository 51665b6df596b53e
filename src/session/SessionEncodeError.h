#pragma once

#include <QString>

namespace qv {

// Why a session document could not be written as JSON: a number that is not finite.
struct SessionEncodeError {
    QString reason;
};

} // namespace qv
