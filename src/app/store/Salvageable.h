#pragma once

#include "app/store/JSONCodec.h"

#include <QJsonArray>
#include <QList>

#include <functional>

namespace qv {

// How an element is decoded: JSONCodec<T>::decode unless a store brings its own.
template <class T>
using JSONDecodeFunction = std::function<Expected<T, JSONDecodeError>(const QJsonValue&)>;

template <class T>
struct SalvagedArray {
    QList<T> elements; // the ones that decoded, in array order
    qsizetype skipped = 0;
};

// Decodes each element on its own, so one damaged record never costs the rest of the array.
template <class T>
SalvagedArray<T> salvageArray(const QJsonArray& array, const JSONDecodeFunction<T>& decodeElement = &JSONCodec<T>::decode)
{
    SalvagedArray<T> out;
    out.elements.reserve(array.size());
    for (const QJsonValue& element : array) {
        auto decoded = decodeElement(element);
        if (decoded)
            out.elements.append(std::move(decoded).value());
        else
            ++out.skipped;
    }
    return out;
}

} // namespace qv
