// What a service or Blender's add-on sends back, from arbitrary bytes: a web service's body
// and a received Blender frame either fail with a sentence or give an object whose tool text
// stays within its limit (65,536 bytes of whole characters; 65,536 characters and the marker)
// and ends in "…" exactly when it was cut. A path segment made of the same bytes either is
// refused or stays one segment of the URL.
#include "plugins/PluginRESTFrame.h"
#include "plugins/vendors/BlenderToolPolicy.h"

#include "base/GraphemeText.h"
#include "support/FuzzInput.h"

#include <QJsonDocument>
#include <QUrl>

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString marker = QStringLiteral("\u2026");

    if (const auto body = qv::pluginSuccessBody(input, QStringLiteral("Notes"))) {
        const QString text = qv::pluginResultText(*body);
        const QByteArray bytes = text.toUtf8();
        require(bytes.size() <= qv::kPluginResultByteLimit);
        require(QString::fromUtf8(bytes) == text);
        const QByteArray whole = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        if (whole.size() > qv::kPluginResultByteLimit)
            require(text.endsWith(marker) && whole.startsWith(text.chopped(marker.size()).toUtf8()));
        else
            require(bytes == whole);
    } else {
        require(!body.error().description().isEmpty());
    }

    if (const auto reply = qv::blenderReplyFromFrame(input)) {
        const QString text = qv::blenderToolResultText(*reply);
        const QString whole = QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact));
        if (text != whole) {
            require(text.endsWith(marker));
            require(whole.startsWith(text.chopped(marker.size())));
            require(qv::GraphemeText::prefixLength(text, 65537) == text.size());
        }
    } else {
        require(!reply.error().description().isEmpty());
    }

    const QString segment = QString::fromUtf8(input.left(256));
    if (const auto url = qv::pluginServiceURL(QStringLiteral("Notes"), QStringLiteral("api.notes.test"),
                                              QStringLiteral("/v1/"), {QStringLiteral("notes"), segment})) {
        const QUrl parsed(*url, QUrl::StrictMode);
        require(parsed.isValid() && parsed.host() == QLatin1String("api.notes.test"));
        require(!parsed.hasQuery() && !parsed.hasFragment());
        require(parsed.path(QUrl::FullyDecoded) == QStringLiteral("/v1/notes/") + segment);
    }
    return 0;
}
