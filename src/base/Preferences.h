#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The typed preferences store that stands in for the Mac's user defaults.
//
// Values keep their type: a boolean written with setBool is not a text "true", and a
// reader asking for a boolean gets nothing when the key holds text. Feature switches rely
// on that distinction. The store is one JSON file ("preferences.json"); every change is
// saved at once and atomically, and observers hear `changed(key)`. Readers on any thread
// are safe; writes are too, though the app writes from the main thread only.
class Preferences : public QObject {
    Q_OBJECT
public:
    enum class Type { Bool, Number, Text, Data, List };

    // Loads `filePath` when it exists. A file that cannot be parsed is set aside next to
    // itself (never overwritten) and the store starts empty.
    explicit Preferences(QString filePath, QObject* parent = nullptr);

    // The process-wide store at $XDG_CONFIG_HOME/<flavour folder>/preferences.json.
    static Preferences& standard();

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    std::optional<Type> typeOf(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> numberValue(const QString& key) const;
    std::optional<QString> textValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QStringList> listValue(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setNumber(const QString& key, double value);
    void setText(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // The last load or save problem, empty when there was none.
    QString lastError() const;

signals:
    void changed(const QString& key);

private:
    void store(const QString& key, const QJsonValue& value);
    QJsonValue raw(const QString& key) const;
    void load();
    void saveLocked();

    QString m_path;
    mutable QMutex m_mutex;
    QHash<QString, QJsonValue> m_values;
    QString m_lastError;
};

} // namespace qv
