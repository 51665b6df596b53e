/*
 * Converts a workspace to JSON and back, and derives its id, name and short path from the stored
 * path. That path is kept as given and expanded on demand by id(), on which the name, the
 * abbreviation and the folder check build. Reading is all or nothing: one malformed field gives
 * nullopt instead of a partly filled workspace. Absent optional fields stay unset, and writing
 * omits them.
 */
#include "Workspace.h"

#include "app/TildePath.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QRegularExpression>

namespace qv {

namespace {

// The internet date-time form, whole seconds only: a fractional second or a missing zone
// is a decoding error, like everywhere else in the stored files.
std::optional<QDateTime> decodeDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = value.toString();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks only the shape: 2024-02-30T10:00:00Z matches it and is rejected here as
    // no real date.
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString encodeDate(const QDateTime& date)
{
    // UTC gives the Z suffix decodeDate accepts. Milliseconds are dropped, so 12:00:00.750 is read
    // back as 12:00:00.
    return date.toUTC().toString(Qt::ISODate);
}

// Missing and null both mean absent; any other non-string fails the record.
bool decodeOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QString Workspace::id() const
{
    return expandTilde(path);
}

QString Workspace::displayName() const
{
    // A custom name wins even when it is empty; only an unset one falls back to the folder's name.
    if (customName)
        return *customName;
    return QFileInfo(id()).fileName();
}

QString Workspace::abbreviatedPath() const
{
    const QString expanded = id();
    const QString home = homeFolderPath();
    // An empty home is a prefix of every path: /etc would pass the test below and become ~/etc.
    if (home.isEmpty() || home == QLatin1String("/"))
        return expanded;
    if (expanded == home)
        return QStringLiteral("~");
    // The slash test keeps siblings apart: with home /home/u, /home/u/src becomes ~/src but
    // /home/user2 stays whole. Equality was handled above, so the index is in range.
    if (expanded.startsWith(home) && expanded.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + expanded.mid(home.size());
    return expanded;
}

bool Workspace::folderExists() const
{
    return QFileInfo(id()).isDir();
}

QJsonObject Workspace::toJson() const
{
    QJsonObject object{
        {QStringLiteral("path"), path},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("addedAt"), encodeDate(addedAt)},
    };
    if (customName)
        object.insert(QStringLiteral("customName"), *customName);
    if (lastOpenedAt)
        object.insert(QStringLiteral("lastOpenedAt"), encodeDate(*lastOpenedAt));
    if (bookmark)
        object.insert(QStringLiteral("bookmark"), QString::fromLatin1(bookmark->toBase64()));
    return object;
}

std::optional<Workspace> Workspace::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Workspace w;

    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue icon = object.value(QLatin1String("icon"));
    if (!path.isString() || !icon.isString())
        return std::nullopt;
    w.path = path.toString();
    w.icon = icon.toString();

    const auto added = decodeDate(object.value(QLatin1String("addedAt")));
    if (!added)
        return std::nullopt;
    w.addedAt = *added;

    if (!decodeOptionalString(object, "customName", w.customName))
        return std::nullopt;

    // decodeDate refuses missing and null values too, so absence is tested first and only a
    // malformed date fails the record.
    const QJsonValue opened = object.value(QLatin1String("lastOpenedAt"));
    if (!opened.isUndefined() && !opened.isNull()) {
        const auto date = decodeDate(opened);
        if (!date)
            return std::nullopt;
        w.lastOpenedAt = *date;
    }

    std::optional<QString> bookmarkText;
    if (!decodeOptionalString(object, "bookmark", bookmarkText))
        return std::nullopt;
    if (bookmarkText) {
        // Without the abort option, invalid characters would be skipped and a damaged bookmark
        // would decode to wrong bytes.
        auto decoded = QByteArray::fromBase64Encoding(bookmarkText->toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        w.bookmark = *decoded;
    }
    return w;
}

size_t qHash(const Workspace& w, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, w.path);
    // An unset name hashes like an empty one, which costs at most a collision.
    seed = combine(seed, w.customName.value_or(QString()));
    seed = combine(seed, w.icon);
    seed = combine(seed, w.addedAt.toMSecsSinceEpoch());
    seed = combine(seed, w.lastOpenedAt ? w.lastOpenedAt->toMSecsSinceEpoch() : qint64(-1));
    seed = combine(seed, w.bookmark.value_or(QByteArray()));
    return seed;
}

} // namespace qv
