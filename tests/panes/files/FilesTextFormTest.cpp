#include "panes/files/FilesTextForm.h"

#include <gtest/gtest.h>

using namespace qv;
using Enc = FilesTextForm::Encoding;
using End = FilesTextForm::LineEnding;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

struct DecodeCase {
    const char* name;
    QByteArray input;
    std::optional<QString> text; // none: not text
    FilesTextForm form;
};

TEST(FilesTextForm, DecodesEachKindOfInput)
{
    QByteArray zeroAt8191(8191, 'a');
    zeroAt8191.append('\0');
    QByteArray zeroAt8192(8192, 'a');
    zeroAt8192.append('\0');
    const DecodeCase cases[] = {
        {"empty", {}, QString(), {Enc::utf8, End::lf}},
        {"bom alone", bytes({0xEF, 0xBB, 0xBF}), QString(), {Enc::utf8BOM, End::lf}},
        {"bom and text", bytes({0xEF, 0xBB, 0xBF, 'h', 'i'}), QStringLiteral("hi"), {Enc::utf8BOM, End::lf}},
        {"utf16 without mark", bytes({'a', 0, 'b', 0}), std::nullopt, {}},
        {"utf16le with mark", bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}), QStringLiteral("a\nb"), {Enc::utf16LE, End::crlf}},
        {"utf16be with mark", bytes({0xFE, 0xFF, 0, 'a', 0, '\r', 0, 'b'}), QStringLiteral("a\nb"), {Enc::utf16BE, End::cr}},
        {"utf16 odd body", bytes({0xFF, 0xFE, 'a', 0, 'b'}), std::nullopt, {}},
        {"utf16 unpaired surrogate", bytes({0xFF, 0xFE, 0x00, 0xD8, 'a', 0}), std::nullopt, {}},
        {"00 at byte 8,191", zeroAt8191, std::nullopt, {}},
        {"00 at byte 8,192", zeroAt8192, QString::fromLatin1(QByteArray(8192, 'a')) + QChar(0), {Enc::utf8, End::lf}},
        {"latin-1 accents", QByteArray("caf\xE9 cr\xE8me"), std::nullopt, {}},
        {"utf8 cut mid-sequence", QByteArray("ok \xC3"), std::nullopt, {}},
        {"utf8 accents", QByteArray("caf\xC3\xA9"), QStringLiteral("café"), {Enc::utf8, End::lf}},
        {"second mark is text", bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'x'}), QString(QChar(0xFEFF)) + u'x', {Enc::utf8BOM, End::lf}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = FilesTextForm::decode(c.input);
        ASSERT_EQ(decoded.has_value(), c.text.has_value());
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->text, *c.text);
        EXPECT_EQ(decoded->form, c.form);
        EXPECT_EQ(decoded->form.encode(decoded->text), c.input) << "written back byte for byte";
    }
}

TEST(FilesTextForm, PicksTheDominantBreakAndLeavesOnlyLineFeeds)
{
    const struct {
        const char* input;
        const char* text;
        End ending;
        bool mixed;
    } cases[] = {
        {"no breaks", "no breaks", End::lf, false},
        {"a\r\nb\nc", "a\nb\nc", End::lf, true},
        {"a\r\nb\r\nc\nd", "a\nb\nc\nd", End::crlf, true},
        {"a\r\nb\rc", "a\nb\nc", End::crlf, true},
        {"a\rb\nc", "a\nb\nc", End::lf, true},
        {"a\rb\rc\r\nd", "a\nb\nc\nd", End::cr, true},
        {"end\r", "end\n", End::cr, false},
        {"a\r\r\nb", "a\n\nb", End::crlf, true},
        {"\n\n", "\n\n", End::lf, false},
        {"a\r\nb\r\n", "a\nb\n", End::crlf, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto n = FilesTextForm::normalizeLineEndings(QString::fromUtf8(c.input));
        EXPECT_EQ(n.text, QString::fromUtf8(c.text));
        EXPECT_EQ(n.lineEnding, c.ending);
        EXPECT_EQ(n.mixed, c.mixed);
        EXPECT_FALSE(n.text.contains(u'\r'));
    }
}

TEST(FilesTextForm, EveryFormWritesBackByteForByte)
{
    const QString text = QStringLiteral("first\nzweite Zeile — ü\n\n🙂 last");
    for (Enc e : {Enc::utf8, Enc::utf8BOM, Enc::utf16LE, Enc::utf16BE}) {
        for (End l : {End::lf, End::crlf, End::cr}) {
            SCOPED_TRACE((FilesTextForm::rawValue(e) + QStringLiteral(" ") + FilesTextForm::rawValue(l)).toStdString());
            const FilesTextForm form{e, l};
            const QByteArray encoded = form.encode(text);
            const auto decoded = FilesTextForm::decode(encoded);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->text, text);
            EXPECT_EQ(decoded->form, form);
            EXPECT_EQ(decoded->form.encode(decoded->text), encoded);
        }
    }
}

TEST(FilesTextForm, EncodesTheBigEndianGolden)
{
    const FilesTextForm form{Enc::utf16BE, End::crlf};
    EXPECT_EQ(form.encode(QStringLiteral("a\nb")), bytes({0xFE, 0xFF, 0x00, 0x61, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x62}));
}

TEST(FilesTextForm, MixedBreaksGoBackInTheDominantEnding)
{
    const auto decoded = FilesTextForm::decode(QByteArray("a\r\nb\r\nc\nd"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->form.encode(decoded->text), QByteArray("a\r\nb\r\nc\r\nd"));
}

TEST(FilesTextForm, RawValuesAndLabelsRoundTrip)
{
    for (Enc e : {Enc::utf8, Enc::utf8BOM, Enc::utf16LE, Enc::utf16BE})
        EXPECT_EQ(FilesTextForm::encodingFromRaw(FilesTextForm::rawValue(e)), e);
    for (End l : {End::lf, End::crlf, End::cr})
        EXPECT_EQ(FilesTextForm::lineEndingFromRaw(FilesTextForm::rawValue(l)), l);
    EXPECT_FALSE(FilesTextForm::encodingFromRaw(u"UTF-8"));
    EXPECT_FALSE(FilesTextForm::lineEndingFromRaw(u"LF"));
    EXPECT_EQ(FilesTextForm::label(Enc::utf16LE), QStringLiteral("UTF-16 LE"));
    EXPECT_EQ(FilesTextForm::label(End::crlf), QStringLiteral("CRLF"));
}

} // namespace
