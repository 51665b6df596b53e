#include "Preferences.h"

#include "base/AppFlavor.h"
#include "base/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrefs, "ai.quorvantel.one.preferences")

namespace qv {

namespace {

// On disk, booleans, numbers, texts and lists of texts are plain JSON values; data is an
// object {"data": "<base64>"} so that it never reads back as text.
const QString kDataTag = QStringLiteral("data");

bool isData(const QJsonValue& v)
{
    return v.isObject() && v.toObject().size() == 1 && v.toObject().value(kDataTag).isString();
}

bool isTextList(const QJsonValue& v)
{
    if (!v.isArray())
        return false;
    const QJsonArray a = v.toArray();
    return std::all_of(a.begin(), a.end(), [](const QJsonValue& e) { return e.isString(); });
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

Preferences::Preferences(QString filePath, QObject* parent)
    : QObject(parent), m_path(std::move(filePath))
{
    load();
}

Preferences& Preferences::standard()
{
    static Preferences* prefs = [] {
        const QString folder = configHome() + QLatin1Char('/') + AppFlavor::current().preferencesFolderName();
        return new Preferences(folder + QStringLiteral("/preferences.json"));
    }();
    return *prefs;
}

void Preferences::load()
{
    QFile f(m_path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Could not read %1: %2").arg(m_path, f.errorString());
        qCWarning(lcPrefs).noquote() << m_lastError;
        return;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    f.close();
    if (!doc.isObject()) {
        // Keep the unreadable file for the user; start from defaults.
        const QString aside = m_path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const bool moved = QFile::rename(m_path, aside);
        m_lastError = moved ? QStringLiteral("The preferences file could not be read; the original is kept as %1.").arg(QFileInfo(aside).fileName())
                            : QStringLiteral("The preferences file could not be read and could not be set aside.");
        qCWarning(lcPrefs).noquote() << m_lastError;
        return;
    }
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        m_values.insert(it.key(), it.value());
}

void Preferences::saveLocked()
{
    QJsonObject o;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        o.insert(it.key(), it.value());
    const QString dir = QFileInfo(m_path).absolutePath();
    auto made = ensureDirectoryPath(dir, true);
    if (!made) {
        m_lastError = made.error().message;
        qCWarning(lcPrefs).noquote() << m_lastError;
        return;
    }
    auto saved = saveFileAtomically(m_path, QJsonDocument(o).toJson(QJsonDocument::Indented), FileMode::OwnerOnly);
    if (!saved) {
        m_lastError = saved.error().message;
        qCWarning(lcPrefs).noquote() << m_lastError;
    } else {
        m_lastError.clear();
    }
}

QJsonValue Preferences::raw(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key, QJsonValue(QJsonValue::Undefined));
}

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<Preferences::Type> Preferences::typeOf(const QString& key) const
{
    const QJsonValue v = raw(key);
    if (v.isBool())
        return Type::Bool;
    if (v.isDouble())
        return Type::Number;
    if (v.isString())
        return Type::Text;
    if (isData(v))
        return Type::Data;
    if (isTextList(v))
        return Type::List;
    return std::nullopt;
}

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const QJsonValue v = raw(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<double> Preferences::numberValue(const QString& key) const
{
    const QJsonValue v = raw(key);
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QString> Preferences::textValue(const QString& key) const
{
    const QJsonValue v = raw(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QByteArray> Preferences::dataValue(const QString& key) const
{
    const QJsonValue v = raw(key);
    if (!isData(v))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(v.toObject().value(kDataTag).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
}

std::optional<QStringList> Preferences::listValue(const QString& key) const
{
    const QJsonValue v = raw(key);
    if (!isTextList(v))
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

void Preferences::store(const QString& key, const QJsonValue& value)
{
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_values.find(key);
        if (value.isUndefined()) {
            if (it == m_values.end())
                return;
            m_values.erase(it);
        } else {
            if (it != m_values.end() && *it == value)
                return;
            m_values.insert(key, value);
        }
        saveLocked();
    }
    emit changed(key);
}

void Preferences::setBool(const QString& key, bool value) { store(key, QJsonValue(value)); }
void Preferences::setNumber(const QString& key, double value) { store(key, QJsonValue(value)); }
void Preferences::setText(const QString& key, const QString& value) { store(key, QJsonValue(value)); }
void Preferences::setData(const QString& key, const QByteArray& value)
{
    store(key, QJsonObject{{kDataTag, QString::fromLatin1(value.toBase64())}});
}
void Preferences::setList(const QString& key, const QStringList& value)
{
    store(key, QJsonArray::fromStringList(value));
}
void Preferences::remove(const QString& key) { store(key, QJsonValue(QJsonValue::Undefined)); }

QString Preferences::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

} // namespace qv
