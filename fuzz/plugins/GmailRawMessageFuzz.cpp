// A raw message from arbitrary values (the input split at NUL bytes into recipient, subject,
// body and one extra header's value): a value holding a line break is refused by name;
// otherwise the message decodes to exactly its own header lines, then the body.
#include "plugins/vendors/GmailPlugin.h"

#include "support/FuzzInput.h"

#include <QStringList>

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString to = QString::fromUtf8(fields.value(0));
    const QString subject = QString::fromUtf8(fields.value(1));
    const QString body = QString::fromUtf8(fields.value(2));
    const QString reference = QString::fromUtf8(fields.value(3));
    const QList<QPair<QString, QString>> extra{{QStringLiteral("References"), reference}};

    const auto raw = qv::rfc822Raw(to, subject, body, extra);
    const bool breaks = qv::containsGmailLineBreak(to) || qv::containsGmailLineBreak(subject) || qv::containsGmailLineBreak(reference);
    require(raw.has_value() == !breaks);
    if (!raw)
        return 0;
    const QString& value = raw.value();
    require(!value.contains(QLatin1Char('=')) && !value.contains(QLatin1Char('+')) && !value.contains(QLatin1Char('/')));
    const QString message = QString::fromUtf8(QByteArray::fromBase64(value.toLatin1(), QByteArray::Base64UrlEncoding));
    const qsizetype end = message.indexOf(QLatin1String("\r\n\r\n"));
    require(end > 0);
    const QStringList lines = message.left(end).split(QLatin1String("\r\n"));
    require(lines.size() == 6);
    require(lines[0] == QLatin1String("To: ") + to);
    require(lines[1].startsWith(QLatin1String("Subject: ")));
    require(lines[5] == QLatin1String("References: ") + reference);
    // The body keeps no CR at all.
    require(!message.mid(end + 4).contains(QLatin1Char('\r')));
    return 0;
}
