#pragma once

#include "app/store/JSONCodec.h"

#include <QJsonObject>

#include <optional>

namespace qv {

// Builds one JSON object with the stored-file rules (JSONCodec). An optional value that is
// none leaves its key out, which readers take as absent. Keys come out sorted, because
// QJsonObject keeps them in order.
class JSONObjectWriter {
public:
    template <class T>
    void set(QStringView key, const T& value)
    {
        m_object.insert(key, JSONCodec<T>::encode(value));
    }

    template <class T>
    void setOptional(QStringView key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
    }

    QJsonObject object() const { return m_object; }
    operator QJsonValue() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace qv
