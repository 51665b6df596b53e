#pragma once

#include <QString>

#include <optional>

namespace qv {

// An error of the account API: an HTTP status it answered with, no answer at all, or a
// success answer whose body this build cannot read. Its one text for people is
// errorDescription().
struct AuthAPIError {
    enum class Kind { http, transport, decoding };

    Kind kind = Kind::transport;
    int status = 0; // the HTTP status; meaningful only for Kind::http
    std::optional<QString> code;
    std::optional<QString> message;

    static AuthAPIError http(int status, std::optional<QString> code = {}, std::optional<QString> message = {})
    {
        return {Kind::http, status, std::move(code), std::move(message)};
    }
    static AuthAPIError transport(std::optional<QString> message = {})
    {
        return {Kind::transport, 0, std::nullopt, std::move(message)};
    }
    static AuthAPIError decoding() { return {Kind::decoding, 0, std::nullopt, std::nullopt}; }

    // Same case and, for http, the same status; code and message play no part.
    bool sameKind(const AuthAPIError& other) const
    {
        return kind == other.kind && (kind != Kind::http || status == other.status);
    }

    QString errorDescription() const;
};

} // namespace qv
