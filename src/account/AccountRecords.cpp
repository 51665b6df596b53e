/*
 * Turns the account API's replies and the stored credentials from JSON into plain records, and
 * writes the user, the tokens and the credentials back as JSON text. Raw bytes enter through
 * decodeRecord, which parses them and hands the root value to the record's own fromJSON. There a
 * JSONObjectReader collects the fields and any failure, and its result call comes last, giving
 * either the record or the error. Encoding goes through OrderedObject, so members keep the order
 * of the add calls. The rest derives what callers show or compare: a name, a balance, a grant date
 * and an expiry time.
 */
#include "AccountRecords.h"

#include "app/store/JSONCodec.h"
#include "app/store/JSONObjectReader.h"
#include "base/NumericClamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace qv {

namespace {

// A JSON object written member by member in the order given (QJsonObject would sort them).
class OrderedObject {
public:
    OrderedObject& add(QStringView key, const QJsonValue& value) { return addRaw(key, compact(value)); }
    // The json must already be one complete JSON value, since it is pasted in unchecked; a key
    // added twice is written twice.
    OrderedObject& addRaw(QStringView key, const QByteArray& json)
    {
        // Only the opening brace is there before the first member, so a size of 1 means no comma
        // is due.
        m_text += m_text.size() == 1 ? "" : ",";
        m_text += compact(key.toString()) + ':' + json;
        return *this;
    }
    // The closing brace goes on a copy, so m_text stays open for further members.
    QByteArray text() const { return m_text + '}'; }

private:
    // The value's own JSON text, whatever its kind, by writing it as the only array element.
    static QByteArray compact(const QJsonValue& value)
    {
        // QJsonDocument takes only an array or object as its root, so a bare value needs the
        // wrapper. For true the text is [true], 6 characters, and dropping the first and last
        // leaves true.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }

    QByteArray m_text = "{";
};

// The roles as the API sends them in either shape; any other shape reads as none, never as
// a failure of the user.
QStringList decodeRoles(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QStringList names;
    names.reserve(array.size());
    // An empty array passes this test too and returns an empty list here.
    if (std::all_of(array.begin(), array.end(), [](const QJsonValue& e) { return e.isString(); })) {
        for (const QJsonValue& e : array)
            names.append(e.toString());
        return names;
    }
    for (const QJsonValue& e : array) {
        const QJsonValue name = e.toObject().value(QLatin1String("name"));
        // One bad element discards the names gathered so far: a list that mixes plain strings with
        // objects, or holds an object without a string name, gives no roles at all.
        if (!e.isObject() || !name.isString())
            return {};
        names.append(name.toString());
    }
    return names;
}

constexpr qint64 firstStorableMSecs = -62135596800000; // 0001-01-01T00:00:00Z
constexpr qint64 lastStorableMSecs = 253402300799000;  // 9999-12-31T23:59:59Z

} // namespace

Expected<AuthUser, JSONDecodeError> AuthUser::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AuthUser user;
    user.id = r.required<QString>(u"id");
    user.email = r.required<QString>(u"email");
    user.emailVerified = r.optional<bool>(u"emailVerified").value_or(false);
    // A missing roles key yields an undefined value, which decodeRoles reads as an empty list.
    if (!r.hasFailed())
        user.roles = decodeRoles(r.object().value(QLatin1String("roles")));
    return r.result(std::move(user));
}

// Roles go out as plain strings even if they arrived as objects; decodeRoles reads both.
QByteArray AuthUser::encoded() const
{
    return OrderedObject()
        .add(u"id", id)
        .add(u"email", email)
        .add(u"emailVerified", emailVerified)
        .add(u"roles", QJsonArray::fromStringList(roles))
        .text();
}

Expected<AuthTokens, JSONDecodeError> AuthTokens::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AuthTokens tokens;
    tokens.accessToken = r.required<QString>(u"accessToken");
    tokens.encryptedRefreshToken = r.optional<QString>(u"encryptedRefreshToken");
    tokens.expiresIn = r.required<double>(u"expiresIn");
    return r.result(std::move(tokens));
}

QByteArray AuthTokens::encoded() const
{
    OrderedObject object;
    object.add(u"accessToken", accessToken);
    // An absent token leaves its key out instead of writing null, so reading the text back gives
    // an absent token again.
    if (encryptedRefreshToken)
        object.add(u"encryptedRefreshToken", *encryptedRefreshToken);
    return object.add(u"expiresIn", expiresIn).text();
}

QDateTime AuthTokens::expiresAt(const QDateTime& arrival) const
{
    // expiresIn is in seconds, so 3600 adds 3600000 ms to the arrival time. The server chooses the
    // number, hence the guarded conversion and addition, and the final clamp that keeps the year
    // between 1 and 9999.
    const qint64 at = saturatingAdd(arrival.toMSecsSinceEpoch(), clampToInt64(expiresIn * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(std::clamp(at, firstStorableMSecs, lastStorableMSecs), Qt::UTC);
}

Expected<DesktopLoginInitResponse, JSONDecodeError> DesktopLoginInitResponse::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    DesktopLoginInitResponse response;
    response.success = r.required<bool>(u"success");
    response.loginSession = r.required<QString>(u"loginSession");
    response.expiresIn = r.optional<double>(u"expiresIn");
    return r.result(std::move(response));
}

// success is only carried along, not acted on: a reply with false still needs user and tokens to
// decode, and callers must look at the flag themselves.
Expected<DesktopSessionResponse, JSONDecodeError> DesktopSessionResponse::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    DesktopSessionResponse response;
    response.success = r.required<bool>(u"success");
    response.user = r.required<AuthUser>(u"user");
    response.tokens = r.required<AuthTokens>(u"tokens");
    return r.result(std::move(response));
}

Expected<DesktopRefreshResponse, JSONDecodeError> DesktopRefreshResponse::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    DesktopRefreshResponse response;
    response.success = r.required<bool>(u"success");
    response.tokens = r.required<AuthTokens>(u"tokens");
    return r.result(std::move(response));
}

Expected<MeResponse, JSONDecodeError> MeResponse::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    MeResponse response;
    response.user = r.required<AuthUser>(u"user");
    return r.result(std::move(response));
}

Expected<CreditBalance, JSONDecodeError> CreditBalance::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    CreditBalance b;
    b.balance = r.required<qint64>(u"balance");
    b.cycleBalance = r.optional<qint64>(u"cycleBalance").value_or(0);
    b.purchasedBalance = r.optional<qint64>(u"purchasedBalance").value_or(0);
    // Falls back on the cycle balance, so that must be read first: a cycleBalance of 40 with
    // neither cycle figure sent gives 40 granted and 0 spent.
    b.currentCycleGranted = r.optional<qint64>(u"currentCycleGranted").value_or(b.cycleBalance);
    b.currentCycleSpent = r.optional<qint64>(u"currentCycleSpent").value_or(0);
    b.lifetimeGranted = r.optional<qint64>(u"lifetimeGranted").value_or(0);
    b.lifetimeSpent = r.optional<qint64>(u"lifetimeSpent").value_or(0);
    b.lastGrantedAt = r.optional<QString>(u"lastGrantedAt");
    return r.result(std::move(b));
}

// The part before the at sign with its first character in upper case, so ann becomes Ann. Without
// an at sign the whole text is used, and an empty part stays empty.
QString AuthUser::displayName() const
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    QString name = at < 0 ? email : email.left(at);
    if (!name.isEmpty())
        name.replace(0, 1, name.left(1).toUpper());
    return name;
}

QString CreditBalance::formattedBalance() const
{
    return QLocale().toString(balance);
}

std::optional<QDateTime> CreditBalance::parseInternetDate(const QString& text)
{
    // "…:ss.fff…Z": the fraction is read apart, the rest is the internet date-time itself.
    if (text.size() > 20 && text[19] == QLatin1Char('.')) {
        // Index 19 is just past the seconds, so the fraction's digits start at 20. isDigit also
        // accepts digits of other scripts, which the test below 128 keeps out.
        qsizetype end = 20;
        while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
            ++end;
        if (end == 20)
            return std::nullopt;
        const std::optional<QDateTime> whole = parseISO8601Date(QString(text.left(19) + text.mid(end)));
        if (!whole)
            return std::nullopt;
        // Keeps at most three digits and pads on the right: .5 becomes 500 ms, .12 becomes 120,
        // and .123456 is cut to 123.
        const int millis = QStringView(text).mid(20, std::min<qsizetype>(3, end - 20)).toString().leftJustified(3, QLatin1Char('0')).toInt();
        return whole->addMSecs(millis);
    }
    return parseISO8601Date(text);
}

// A missing date and an unreadable one both give nothing, so the caller cannot tell them apart.
std::optional<QString> CreditBalance::lastGrantedDisplay() const
{
    if (!lastGrantedAt)
        return std::nullopt;
    const std::optional<QDateTime> date = parseInternetDate(*lastGrantedAt);
    if (!date)
        return std::nullopt;
    return QLocale().toString(date->toLocalTime(), QLocale::ShortFormat);
}

Expected<StoredCredentials, JSONDecodeError> StoredCredentials::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    StoredCredentials c;
    c.user = r.required<AuthUser>(u"user");
    c.accessToken = r.required<QString>(u"accessToken");
    const QString expiry = r.required<QString>(u"accessTokenExpiresAt");
    c.encryptedRefreshToken = r.required<QString>(u"encryptedRefreshToken");
    c.deviceFingerprint = r.required<QString>(u"deviceFingerprint");
    // The date is looked at only once every required field has been read. The test for Z turns
    // away texts with a numeric offset before they are parsed.
    if (!r.hasFailed()) {
        // Only the form this app writes: whole seconds in UTC.
        const std::optional<QDateTime> date = expiry.endsWith(QLatin1Char('Z')) ? parseISO8601Date(expiry) : std::nullopt;
        if (date)
            c.accessTokenExpiresAt = *date;
        else
            r.fail(u"accessTokenExpiresAt", QStringLiteral("expected a date like 2026-01-02T03:04:05Z"));
    }
    return r.result(std::move(c));
}

QByteArray StoredCredentials::encoded() const
{
    // The user is already JSON text, so it goes in raw; add would write it as a quoted string. The
    // expiry text must end in Z, or fromJSON refuses the record on the next read.
    return OrderedObject()
        .addRaw(u"user", user.encoded())
        .add(u"accessToken", accessToken)
        .add(u"accessTokenExpiresAt", iso8601DateText(accessTokenExpiresAt))
        .add(u"encryptedRefreshToken", encryptedRefreshToken)
        .add(u"deviceFingerprint", deviceFingerprint)
        .text();
}

template <class T>
Expected<T, JSONDecodeError> decodeRecord(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return unexpected(JSONDecodeError::because(error.errorString()));
    // A parsed document has an object or an array as its root, so anything else here is an array,
    // which T::fromJSON gets to judge.
    return T::fromJSON(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

// The template's body is visible only in this file, so each record type decoded elsewhere needs
// its line here, or linking fails.
template Expected<AuthUser, JSONDecodeError> decodeRecord<AuthUser>(const QByteArray&);
template Expected<AuthTokens, JSONDecodeError> decodeRecord<AuthTokens>(const QByteArray&);
template Expected<DesktopLoginInitResponse, JSONDecodeError> decodeRecord<DesktopLoginInitResponse>(const QByteArray&);
template Expected<DesktopSessionResponse, JSONDecodeError> decodeRecord<DesktopSessionResponse>(const QByteArray&);
template Expected<DesktopRefreshResponse, JSONDecodeError> decodeRecord<DesktopRefreshResponse>(const QByteArray&);
template Expected<MeResponse, JSONDecodeError> decodeRecord<MeResponse>(const QByteArray&);
template Expected<CreditBalance, JSONDecodeError> decodeRecord<CreditBalance>(const QByteArray&);
template Expected<StoredCredentials, JSONDecodeError> decodeRecord<StoredCredentials>(const QByteArray&);

} // namespace qv
