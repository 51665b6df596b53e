#pragma once

#include <QString>

namespace qv {

// Why a JSON value did not decode, with the path of keys and indices down to the value
// that failed ("agents[3].createdAt: ..."), so a log line points at the damaged spot.
struct JSONDecodeError {
    QString path;
    QString reason;

    static JSONDecodeError because(QString reason) { return {QString(), std::move(reason)}; }

    // The same failure seen one level up, from the object holding `key`.
    JSONDecodeError inKey(QStringView key) const
    {
        return {key.toString() + joiner() + path, reason};
    }

    // The same failure seen from the array holding it at `index`.
    JSONDecodeError atIndex(qsizetype index) const
    {
        return {QStringLiteral("[%1]").arg(index) + joiner() + path, reason};
    }

    QString description() const { return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason; }

private:
    QString joiner() const
    {
        return path.isEmpty() || path.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral(".");
    }
};

} // namespace qv
