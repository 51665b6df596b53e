#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qv {

// Build-time settings that the app reads as a Mac app reads its bundle's Info keys
// ("QVOneFlavor", "QVOneAPIURL", ...). They come from CMake cache variables of the same
// names, compiled in as a JSON resource; a key that was not given is absent.
class BundleSettings {
public:
    // The settings compiled into this binary.
    static const BundleSettings& main();

    // Parsed from a JSON object's text; anything else yields no settings.
    static BundleSettings fromJson(const QByteArray& json);

    // An invalid QVariant when the key is absent; otherwise the value as stored (usually text).
    QVariant value(const QString& key) const;
    // The value only when it is text.
    std::optional<QString> text(const QString& key) const;

private:
    QVariantMap m_values;
};

} // namespace qv
