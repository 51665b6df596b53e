#pragma once

#include <QString>

#include <optional>

namespace qv {

// The longest text an agent may store in one memory write or send in one message, in
// user-perceived characters.
inline constexpr qsizetype kScreenedTextCharacterLimit = 24000;

inline const QString kScreenedTooLongText =
    QStringLiteral("That note is too long for memory. Record the fact, not a dump.");
inline const QString kScreenedSecretText = QStringLiteral("That looks like a secret. Memory never stores credentials.");

// Whether an agent may write `text` into its memory (or send it to a teammate): none when it
// may, else the sentence that refuses it. Refused are texts over the character limit and
// texts in which a credential detector finds an API key, an access token, a private-key
// block or a labelled password, secret or token.
std::optional<QString> screenMemoryText(const QString& text);

// Whether one of the credential detectors finds something in `text`.
bool containsCredential(const QString& text);

} // namespace qv
