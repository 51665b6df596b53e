#include "BundleSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

static void initBundleResource()
{
    Q_INIT_RESOURCE(bundle);
}

namespace qv {

const BundleSettings& BundleSettings::main()
{
    static const BundleSettings settings = [] {
        initBundleResource();
        QFile f(QStringLiteral(":/qv/bundle.json"));
        if (!f.open(QIODevice::ReadOnly))
            return BundleSettings{};
        return fromJson(f.readAll());
    }();
    return settings;
}

BundleSettings BundleSettings::fromJson(const QByteArray& json)
{
    BundleSettings s;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (doc.isObject())
        s.m_values = doc.object().toVariantMap();
    return s;
}

QVariant BundleSettings::value(const QString& key) const
{
    return m_values.value(key);
}

std::optional<QString> BundleSettings::text(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace qv
