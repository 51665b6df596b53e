#pragma once

#include "base/AtomicFile.h"
#include "app/store/JSONCodec.h"
#include "app/store/JSONEncoder.h"
#include "app/store/JSONStoreDocumentLoad.h"
#include "app/store/JSONStoreLoad.h"
#include "app/store/Salvageable.h"
#include "telemetry/PerfToken.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// One store's JSON file, the only way a store reaches it. Loads never fail: they report
// what they found, and a file that could not be read in full is set aside beside the store
// ("agents.corrupt-20240501-093000.json") before any save can overwrite it. Saves write the
// whole content atomically. The value keeps no state; every call reads the disk afresh.
//
// Each store owns its file and never runs two operations on it at once; nothing here locks.
struct JSONStoreFile {
    QUrl url;     // the file; damaged copies are set aside in its folder
    QString name; // the store's label in log lines ("agents", "archived chats", ...)

    // An array of elements, salvaged element by element: what decodes is kept in file
    // order, the rest is skipped and counted, and a copy of the file is set aside.
    template <class T>
    JSONStoreLoad<T> loadArray(const JSONDecodeFunction<T>& decode = &JSONCodec<T>::decode) const
    {
        Raw raw = readArray();
        JSONStoreLoad<T> load;
        if (raw.report.outcome != JSONStoreOutcome::loaded) {
            assign(load, raw.report);
            return load;
        }
        SalvagedArray<T> salvaged = salvageArray<T>(raw.value.toArray(), decode);
        assign(load, salvaged.skipped > 0 ? salvagedLoad(salvaged.skipped, raw.report.bytes) : raw.report);
        load.elements = std::move(salvaged.elements);
        return load;
    }

    // As loadArray, timed as the "store.load" interval with the attributes every store
    // reports: its label, the bytes read, the elements held and the outcome.
    template <class T>
    JSONStoreLoad<T> loadArrayMeasured(const JSONDecodeFunction<T>& decode = &JSONCodec<T>::decode) const
    {
        const PerfToken token = beginMeasure(PerfSignpostID::storeLoad);
        JSONStoreLoad<T> load = loadArray<T>(decode);
        endLoadMeasure(token, load.outcome, load.bytes, load.elements.size());
        return load;
    }

    // One document, all or nothing: a document that does not decode is set aside whole.
    template <class D>
    JSONStoreDocumentLoad<D> loadDocument(const JSONDecodeFunction<D>& decode = &JSONCodec<D>::decode) const
    {
        Raw raw = readParsed(false);
        JSONStoreDocumentLoad<D> load;
        if (raw.report.outcome == JSONStoreOutcome::loaded) {
            auto document = decode(raw.value);
            if (document) {
                load.document = std::move(document).value();
            } else {
                raw.report = unreadableLoad(document.error().description());
            }
        }
        assign(load, raw.report);
        return load;
    }

    // Writes the whole array; `ownerOnly` makes the file 0600 from its creation on.
    // Answers the number of bytes written.
    template <class T>
    Expected<qint64, SaveError> save(const QList<T>& elements, const JSONEncoder& encoder = {}, bool ownerOnly = false) const
    {
        return write(encoder.encode(JSONCodec<QList<T>>::encode(elements).toArray()), ownerOnly, SaveKind::array);
    }

    // As save, timed as the "store.save" interval and counted in the store-save counters.
    template <class T>
    Expected<qint64, SaveError> saveMeasured(const QList<T>& elements, bool ownerOnly) const
    {
        const PerfToken token = beginMeasure(PerfSignpostID::storeSave);
        auto written = save(elements, {}, ownerOnly);
        endSaveMeasure(token, written ? written.value() : 0);
        return written;
    }

    template <class D>
    Expected<qint64, SaveError> saveDocument(const D& document, const JSONEncoder& encoder = {}, bool ownerOnly = false) const
    {
        const QJsonValue value = JSONCodec<D>::encode(document);
        if (const auto bytes = encoder.encodeDocument(value))
            return write(*bytes, ownerOnly, SaveKind::document);
        return rejectDocument(value);
    }

    // Copies (or, with `moving`, moves) the file to its set-aside name; none when there is
    // no file or it could not be set aside (that failure is logged). Never overwrites.
    std::optional<QUrl> setAside(bool moving) const;

    // The stamp of a set-aside name: the current UTC time as "yyyyMMdd-HHmmss".
    static QString backupTimestamp();

    // "The original is kept as <file name>." or "The original could not be set aside."
    static QString setAsideProblem(const std::optional<QUrl>& backupURL);

    QString path() const { return url.toLocalFile(); }
    QString fileName() const;

private:
    // A load's findings without the typed content.
    struct Report {
        JSONStoreOutcome outcome = JSONStoreOutcome::missing;
        qint64 bytes = 0;
        qsizetype skipped = 0;
        std::optional<QUrl> backupURL;
        std::optional<QString> problem;
    };
    // A read file: on `loaded`, the parsed top-level value, an array or an object.
    struct Raw {
        Report report;
        QJsonValue value;
    };
    enum class SaveKind { array, document };

    // Reads and parses the file; `loaded` leaves the value's kind for the caller to check.
    Raw readParsed(bool arrayStore) const;
    // As readParsed, and a top level other than an array is unreadable.
    Raw readArray() const;
    Report salvagedLoad(qsizetype skipped, qint64 bytes) const;
    Report unreadableLoad(const QString& cause) const;
    Expected<qint64, SaveError> write(const QByteArray& data, bool ownerOnly, SaveKind kind) const;
    static PerfToken beginMeasure(PerfSignpostID interval);
    void endLoadMeasure(const PerfToken& token, JSONStoreOutcome outcome, qint64 bytes, qsizetype count) const;
    void endSaveMeasure(const PerfToken& token, qint64 bytes) const;
    Expected<qint64, SaveError> rejectDocument(const QJsonValue& value) const;

    // Copies the findings into an array or a document load; a document has no skipped count.
    template <class L>
    static void assign(L& load, const Report& report)
    {
        load.outcome = report.outcome;
        load.bytes = report.bytes;
        if constexpr (requires { load.skipped; })
            load.skipped = report.skipped;
        load.backupURL = report.backupURL;
        load.problem = report.problem;
    }
};

} // namespace qv
