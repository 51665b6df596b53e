#pragma once

#include "base/Expected.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace qv {

// Gmail's rules apart from the network: its tool list, names, argument rules, the reading of
// a fetched message and the building of the raw message it sends.

inline const QString kGmailBlockedText =
    QStringLiteral("Gmail settings, forwarding, filters, delegates, billing, and delete-forever are blocked.");
inline const QString kGmailUnclassifiedText = QStringLiteral("Gmail has not classified this action.");

QList<QJsonObject> gmailToolDescriptors();
// Lower-cased, without the gateway prefix and "gmail__"; "profile" stands for get_profile.
QString normalizedGmailToolName(const QString& name);

// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool containsGmailLineBreak(QStringView text);
// 1 to 128 characters, each scalar a letter, mark or digit (any script), "-" or "_".
bool isGmailMessageID(const QString& text);

// Header values by lower-cased name from a payload's "headers"; a later one wins.
QHash<QString, QString> gmailHeaders(const QJsonObject& payload);
// The decoded text of the first part of `mimeType`, depth first in document order. A match
// whose data is missing or is no strict URL-safe Base64 of UTF-8 does not stop the search.
// Parts nested more than 64 levels below `part` are not searched.
std::optional<QString> gmailFindPart(const QJsonObject& part, const QString& mimeType);
inline constexpr int kGmailPartDepthLimit = 64;
// Tags become spaces, runs of white space one space; entities stay as written.
QString stripHTML(const QString& html);
struct GmailBody {
    QString text;
    bool truncated = false;
};
// The plain text, else the stripped HTML, else nothing; cut to `limit` characters.
GmailBody gmailBodyText(const QJsonObject& payload, qsizetype limit);
// The message as an agent reads it: ids, snippet, the main headers and the body.
QJsonObject gmailMessageSummary(const QJsonObject& message);

// The "raw" value of a plain-text message, or the name of the first header whose value
// holds a line break: no value can add a header line of its own.
Expected<QString, QString> rfc822Raw(const QString& to, const QString& subject, const QString& body,
                                     const QList<QPair<QString, QString>>& extraHeaders = {});

} // namespace qv
