#include "ChatStreamText.h"

#include "base/GraphemeText.h"
#include "base/NumericClamp.h"
#include "base/TextTrim.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>

namespace qv {

namespace {

// The length of the space or tab (UTF-8) that starts at `at`, or 0.
qsizetype blankAt(QByteArrayView s, qsizetype at)
{
    const auto b = [&](qsizetype i) { return quint8(s[at + i]); };
    const qsizetype left = s.size() - at;
    const quint8 c = b(0);
    if (c == 0x20 || c == 0x09)
        return 1;
    if (c == 0xC2 && left >= 2 && b(1) == 0xA0)
        return 2; // U+00A0
    if (left < 3)
        return 0;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80)
        return 3; // U+1680
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xAF))
        return 3; // U+2000...U+200A, U+202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F)
        return 3; // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80)
        return 3; // U+3000
    return 0;
}

// The length of the space or tab (UTF-8) that ends at `end`, or 0.
qsizetype blankBefore(QByteArrayView s, qsizetype end)
{
    for (qsizetype n = 1; n <= 3 && n <= end; ++n)
        if (blankAt(s.first(end), end - n) == n)
            return n;
    return 0;
}

} // namespace

std::optional<QJsonObject> parseJSONObjectLine(QByteArrayView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end) {
        const qsizetype n = blankAt(line, begin);
        if (n == 0)
            break;
        begin += n;
    }
    if (begin >= end || line[begin] != '{')
        return std::nullopt;
    while (end > begin) {
        const qsizetype n = blankBefore(line, end);
        if (n == 0)
            break;
        end -= n;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data() + begin, end - begin), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString toolCallTitle(const QString& name)
{
    if (!name.startsWith(QLatin1String("mcp__")))
        return name;
    const QStringList pieces = name.split(QStringLiteral("__"));
    if (pieces.size() < 3)
        return name;
    return pieces.mid(2).join(QStringLiteral("__"));
}

std::optional<QString> toolCallDetail(const QJsonValue& input)
{
    if (!input.isObject())
        return std::nullopt;
    static const std::array<QLatin1String, 10> keys{
        QLatin1String("file_path"), QLatin1String("path"),        QLatin1String("pattern"),  QLatin1String("command"),
        QLatin1String("query"),     QLatin1String("url"),         QLatin1String("description"),
        QLatin1String("new_text"),  QLatin1String("text"),        QLatin1String("name")};
    const QJsonObject object = input.toObject();
    for (const QLatin1String& key : keys) {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            continue;
        const QString text = value.toString();
        if (trimmedSpacesAndTabs(text).isEmpty())
            continue;
        return GraphemeText::truncated(text, kToolCallDetailLimit, u"\u2026");
    }
    return std::nullopt;
}

QString toolResultText(const QJsonValue& content)
{
    if (content.isString())
        return content.toString();
    if (!content.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue& element : content.toArray()) {
        const QJsonValue text = element.toObject().value(QLatin1String("text"));
        if (element.isObject() && text.isString())
            texts.append(text.toString());
    }
    return texts.join(QLatin1Char('\n'));
}

QString stderrSummary(const QString& text, int lineCount)
{
    QStringList lines;
    for (const QString& piece : nonEmptyLines(text)) {
        const QString line = trimmedSpacesAndTabs(piece);
        if (!line.isEmpty())
            lines.append(line);
    }
    const qsizetype keep = std::clamp<qsizetype>(lineCount, 0, lines.size());
    return lines.mid(lines.size() - keep).join(QLatin1Char(' '));
}

QString stringAt(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> optionalStringAt(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<int64_t> integerAt(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::isnan(number) || std::floor(number) != number)
        return std::nullopt;
    return clampToInt64(number);
}

} // namespace qv
