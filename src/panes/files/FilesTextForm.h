#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qv {

struct FilesDecodedText;

// How a file's bytes become the editor's text and go back: the encoding (with or without a
// byte order mark) and the dominant line ending. Text in memory only ever holds line feeds;
// the form alone remembers how breaks are written on disk. Pure functions, any thread.
struct FilesTextForm {
    enum class Encoding { utf8, utf8BOM, utf16LE, utf16BE };
    enum class LineEnding { lf, crlf, cr };

    Encoding encoding = Encoding::utf8;
    LineEnding lineEnding = LineEnding::lf;

    friend bool operator==(const FilesTextForm&, const FilesTextForm&) = default;

    struct Detected {
        Encoding encoding;
        QByteArrayView body; // the bytes after any byte order mark
    };
    struct Normalized {
        QString text;
        LineEnding lineEnding;
        bool mixed = false; // more than one kind of break: a save writes them all as `lineEnding`
    };

    // None when the bytes are not text: no mark and a 00 byte among the first 8,192.
    static std::optional<Detected> detect(QByteArrayView bytes);
    static Normalized normalizeLineEndings(const QString& text);
    // Strict: a body that does not decode gives none, never replacement characters. A
    // UTF-16 body of odd length does not decode.
    static std::optional<FilesDecodedText> decode(QByteArrayView bytes);
    QByteArray encode(const QString& text) const;

    static QString rawValue(Encoding encoding);
    static QString rawValue(LineEnding lineEnding);
    static std::optional<Encoding> encodingFromRaw(QStringView raw);
    static std::optional<LineEnding> lineEndingFromRaw(QStringView raw);
    // The status strip's names: "UTF-8 BOM", "CRLF" and so on.
    static QString label(Encoding encoding);
    static QString label(LineEnding lineEnding);
};

struct FilesDecodedText {
    QString text; // line feeds only
    FilesTextForm form;
    bool mixedLineEndings = false;
};

inline size_t qHash(FilesTextForm::Encoding e, size_t seed = 0) { return ::qHash(int(e), seed); }
inline size_t qHash(FilesTextForm::LineEnding e, size_t seed = 0) { return ::qHash(int(e), seed); }

} // namespace qv
