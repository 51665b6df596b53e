#pragma once

#include "app/JSONCodec.h"

#include <QJsonArray>
#include <QList>

#include <functional>
#include <optional>

namespace qv {

// How an element is decoded: JSONCodec<T>::decode unless a store brings its own.
template <class T>
using JSONDecodeFunction = std::function<Expected<T, JSONDecodeError>(const QJsonValue&)>;

// One element of an array load. Decoding it never fails: an element that does not decode
// is an empty wrapper, so one damaged record never costs the rest of the array.
template <class T>
struct Salvageable {
    std::optional<T> value;

    static Salvageable decode(const QJsonValue& element, const JSONDecodeFunction<T>& decodeElement)
    {
        auto decoded = decodeElement(element);
        if (!decoded)
            return {};
        return {std::move(decoded).value()};
    }
};

template <class T>
struct SalvagedArray {
    QList<T> elements; // the ones that decoded, in array order
    qsizetype skipped = 0;
};

template <class T>
SalvagedArray<T> salvageArray(const QJsonArray& array, const JSONDecodeFunction<T>& decodeElement = &JSONCodec<T>::decode)
{
    SalvagedArray<T> out;
    out.elements.reserve(array.size());
    for (const QJsonValue& element : array) {
        auto wrapper = Salvageable<T>::decode(element, decodeElement);
        if (wrapper.value)
            out.elements.append(std::move(*wrapper.value));
        else
            ++out.skipped;
    }
    return out;
}

} // namespace qv
