#pragma once

#include <QString>

#include <optional>

namespace qv {

// An error of the sign-in service's API: an HTTP status it answered with, a transport
// failure, or a body that could not be decoded.
struct AuthAPIError {
    enum class Kind { http, transport, decoding };

    Kind kind = Kind::transport;
    int status = 0; // the HTTP status; meaningful only for Kind::http
    std::optional<QString> code;
    std::optional<QString> message;
};

} // namespace qv
