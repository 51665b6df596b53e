#include "panes/files/FilesTextForm.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace qv {

namespace {

constexpr qsizetype kZeroScanLength = 8192;

struct Mark {
    FilesTextForm::Encoding encoding;
    QByteArrayView bytes;
};

// Tried in this order: a UTF-8 mark is never read as UTF-16, and FF FE wins over FE FF.
constexpr std::array<Mark, 3> kMarks{{
    {FilesTextForm::Encoding::utf8BOM, QByteArrayView("\xEF\xBB\xBF", 3)},
    {FilesTextForm::Encoding::utf16LE, QByteArrayView("\xFF\xFE", 2)},
    {FilesTextForm::Encoding::utf16BE, QByteArrayView("\xFE\xFF", 2)},
}};

QStringConverter::Encoding converterFor(FilesTextForm::Encoding e)
{
    switch (e) {
    case FilesTextForm::Encoding::utf16LE: return QStringConverter::Utf16LE;
    case FilesTextForm::Encoding::utf16BE: return QStringConverter::Utf16BE;
    case FilesTextForm::Encoding::utf8:
    case FilesTextForm::Encoding::utf8BOM: break;
    }
    return QStringConverter::Utf8;
}

QByteArrayView markOf(FilesTextForm::Encoding e)
{
    for (const Mark& m : kMarks)
        if (m.encoding == e)
            return m.bytes;
    return {};
}

// Raw value and status label of each case, in case order.
template<typename E>
struct Names {
    E value;
    const char* raw;
    const char* label;
};

constexpr Names<FilesTextForm::Encoding> kEncodingNames[] = {
    {FilesTextForm::Encoding::utf8, "utf8", "UTF-8"},
    {FilesTextForm::Encoding::utf8BOM, "utf8BOM", "UTF-8 BOM"},
    {FilesTextForm::Encoding::utf16LE, "utf16LE", "UTF-16 LE"},
    {FilesTextForm::Encoding::utf16BE, "utf16BE", "UTF-16 BE"},
};

constexpr Names<FilesTextForm::LineEnding> kLineEndingNames[] = {
    {FilesTextForm::LineEnding::lf, "lf", "LF"},
    {FilesTextForm::LineEnding::crlf, "crlf", "CRLF"},
    {FilesTextForm::LineEnding::cr, "cr", "CR"},
};

template<typename E, size_t N>
std::optional<E> fromRaw(const Names<E> (&names)[N], QStringView raw)
{
    for (const auto& n : names)
        if (raw == QLatin1StringView(n.raw))
            return n.value;
    return std::nullopt;
}

} // namespace

std::optional<FilesTextForm::Detected> FilesTextForm::detect(QByteArrayView bytes)
{
    for (const Mark& m : kMarks)
        if (bytes.startsWith(m.bytes))
            return Detected{m.encoding, bytes.sliced(m.bytes.size())};
    if (bytes.first(std::min(bytes.size(), kZeroScanLength)).contains('\0'))
        return std::nullopt;
    return Detected{Encoding::utf8, bytes};
}

FilesTextForm::Normalized FilesTextForm::normalizeLineEndings(const QString& text)
{
    qsizetype crlf = 0, loneCr = 0, loneLf = 0;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\r') {
            if (i + 1 < n && p[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++loneCr;
            }
        } else if (p[i] == u'\n') {
            ++loneLf;
        }
    }
    LineEnding ending = LineEnding::lf;
    if (crlf >= loneCr && crlf > loneLf)
        ending = LineEnding::crlf;
    else if (loneCr > crlf && loneCr > loneLf)
        ending = LineEnding::cr;
    const bool mixed = (crlf > 0) + (loneCr > 0) + (loneLf > 0) > 1;
    if (crlf == 0 && loneCr == 0)
        return {text, ending, mixed};
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return {out, ending, mixed};
}

std::optional<FilesDecodedText> FilesTextForm::decode(QByteArrayView bytes)
{
    const auto detected = detect(bytes);
    if (!detected)
        return std::nullopt;
    const bool utf16 = detected->encoding == Encoding::utf16LE || detected->encoding == Encoding::utf16BE;
    if (utf16 && detected->body.size() % 2 != 0)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end an error rather than pending input, and
    // a second mark right after the first stays in the text so that the bytes go back whole.
    QStringDecoder decoder(converterFor(detected->encoding),
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(detected->body);
    if (decoder.hasError())
        return std::nullopt;
    // The UTF-16 decoders copy unpaired surrogates through; they are no text either.
    if (utf16 && !QStringView(text).isValidUtf16())
        return std::nullopt;
    Normalized normalized = normalizeLineEndings(text);
    return FilesDecodedText{std::move(normalized.text), FilesTextForm{detected->encoding, normalized.lineEnding},
                            normalized.mixed};
}

QByteArray FilesTextForm::encode(const QString& text) const
{
    QString body = text;
    if (lineEnding == LineEnding::crlf)
        body.replace(u'\n', QStringLiteral("\r\n"));
    else if (lineEnding == LineEnding::cr)
        body.replace(u'\n', u'\r');
    QStringEncoder encoder(converterFor(encoding), QStringConverter::Flag::Stateless);
    QByteArray out = markOf(encoding).toByteArray();
    out += QByteArray(encoder.encode(body));
    return out;
}

QString FilesTextForm::rawValue(Encoding e) { return QString::fromLatin1(kEncodingNames[int(e)].raw); }
QString FilesTextForm::rawValue(LineEnding e) { return QString::fromLatin1(kLineEndingNames[int(e)].raw); }
QString FilesTextForm::label(Encoding e) { return QString::fromLatin1(kEncodingNames[int(e)].label); }
QString FilesTextForm::label(LineEnding e) { return QString::fromLatin1(kLineEndingNames[int(e)].label); }

std::optional<FilesTextForm::Encoding> FilesTextForm::encodingFromRaw(QStringView raw)
{
    return fromRaw(kEncodingNames, raw);
}

std::optional<FilesTextForm::LineEnding> FilesTextForm::lineEndingFromRaw(QStringView raw)
{
    return fromRaw(kLineEndingNames, raw);
}

} // namespace qv
