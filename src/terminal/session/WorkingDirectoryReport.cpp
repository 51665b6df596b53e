#include "WorkingDirectoryReport.h"

#include <QStringDecoder>
#include <QSysInfo>

namespace qv {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// The percent-decoded text, or none when the bytes it decodes to are not UTF-8.
std::optional<QString> percentDecoded(QStringView encoded)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> acceptedWorkingDirectory(const QString& report, const QString& localHostName)
{
    static const QLatin1String kScheme("file://");
    QString path;
    if (report.startsWith(QLatin1Char('/'))) {
        path = report;
    } else if (report.startsWith(kScheme, Qt::CaseInsensitive)) {
        const QStringView rest = QStringView(report).mid(kScheme.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return std::nullopt;
        const auto host = percentDecoded(rest.left(slash));
        if (!host
            || !(host->isEmpty() || host->compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                 || (!localHostName.isEmpty() && host->compare(localHostName, Qt::CaseInsensitive) == 0)))
            return std::nullopt;
        const auto decoded = percentDecoded(rest.mid(slash));
        if (!decoded)
            return std::nullopt;
        path = *decoded;
    } else {
        return std::nullopt;
    }
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (char32_t c : path.toUcs4())
        if (isControl(c))
            return std::nullopt;
    return path;
}

std::optional<QString> acceptedWorkingDirectory(const QString& report)
{
    static const QString localHostName = QSysInfo::machineHostName();
    return acceptedWorkingDirectory(report, localHostName);
}

} // namespace qv
