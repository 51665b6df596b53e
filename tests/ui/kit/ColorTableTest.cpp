// Every colour of the interface, the terminal and code against the design's values, so a
// changed digit anywhere fails here.
#include "ui/kit/BrandColors.h"
#include "ui/kit/CodeChrome.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TerminalChrome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// "#RRGGBB" (opaque), "white 0.04" / "black 0.12" (pure white or black at an opacity) or "clear".
void expectColour(const QColor& actual, const char* expected, const std::string& what)
{
    const QString spec = QString::fromLatin1(expected);
    if (spec == QLatin1String("clear")) {
        EXPECT_EQ(actual.alpha(), 0) << what;
        return;
    }
    if (spec.startsWith(u'#')) {
        EXPECT_EQ(actual.name(QColor::HexRgb).toUpper(), spec) << what;
        EXPECT_EQ(actual.alpha(), 255) << what;
        return;
    }
    const QStringList parts = spec.split(u' ');
    ASSERT_EQ(parts.size(), 2) << what;
    const QRgb rgb = parts[0] == QLatin1String("white") ? 0xFFFFFF : 0x000000;
    EXPECT_EQ(actual.rgb() & 0xFFFFFF, rgb) << what;
    EXPECT_NEAR(actual.alphaF(), parts[1].toDouble(), 0.5 / 255) << what;
}

void expectRGB(RGB8 actual, uint32_t expected, const std::string& what)
{
    EXPECT_EQ(actual, RGB8::fromHex(expected)) << what << ": #" << std::hex << expected;
}

struct PaletteRow {
    const char* field;
    std::function<QColor(const Palette&)> read;
    const char* dark;
    const char* light;
};

} // namespace

TEST(ColorTable, InterfacePalettes)
{
    const PaletteRow rows[] = {
        {"background", [](const Palette& p) { return p.background; }, "#0A0A0A", "#E5E5E5"},
        {"accent", [](const Palette& p) { return p.accent; }, "#5C8FFF", "#1D4ED8"},
        {"textPrimary", [](const Palette& p) { return p.textPrimary; }, "#FAFAFA", "#0A0A0A"},
        {"textSecondary", [](const Palette& p) { return p.textSecondary; }, "#A1A1A1", "#525252"},
        {"textFaint", [](const Palette& p) { return p.textFaint; }, "#6E6E6E", "#737373"},
        {"panelFill", [](const Palette& p) { return p.panelFill; }, "clear", "white 0.60"},
        {"blockFill", [](const Palette& p) { return p.blockFill; }, "white 0.04", "black 0.04"},
        {"blockStroke", [](const Palette& p) { return p.blockStroke; }, "white 0.08", "black 0.12"},
        {"chipFill", [](const Palette& p) { return p.chipFill; }, "white 0.06", "black 0.06"},
        {"hoverFill", [](const Palette& p) { return p.hoverFill; }, "white 0.05", "black 0.05"},
        {"selectedFill", [](const Palette& p) { return p.selectedFill; }, "white 0.10", "black 0.10"},
        {"separator", [](const Palette& p) { return p.separator; }, "white 0.08", "black 0.10"},
        {"panelStroke", [](const Palette& p) { return p.panelStroke; }, "white 0.10", "black 0.14"},
        {"statusRunning", [](const Palette& p) { return p.statusRunning; }, "#4ADE80", "#15803D"},
        {"statusIdle", [](const Palette& p) { return p.statusIdle; }, "#737373", "#737373"},
        {"statusFailed", [](const Palette& p) { return p.statusFailed; }, "#FF6568", "#E40014"},
        {"warning", [](const Palette& p) { return p.warning; }, "#FBBF24", "#B45309"},
        {"paneSurfaceFill", [](const Palette& p) { return paneSurfaceFill(p); }, "#141414", "#FAFAFA"},
    };
    for (const PaletteRow& row : rows) {
        expectColour(row.read(Palette::dark()), row.dark, std::string("dark ") + row.field);
        expectColour(row.read(Palette::light()), row.light, std::string("light ") + row.field);
    }
}

TEST(ColorTable, TerminalColoursAndAnsiTable)
{
    struct Set {
        const TerminalChrome& chrome;
        const char* id;
        const char* canvas;
        uint32_t background, foreground, caret, caretText, selection, selectionForeground;
        double selectionAlpha;
        const char* colorFgBg;
        std::array<uint32_t, 16> ansi;
    };
    const Set sets[] = {
        {TerminalChrome::dark(), "dark", "#0A0A0A", 0x0A0A0A, 0xFAFAFA, 0x5C8FFF, 0x0A0A0A, 0x5C8FFF, 0xFAFAFA, 0.3, "15;0",
         {0x171717, 0xE06C75, 0x7FD99A, 0xE8C87A, 0x5C8FFF, 0xD4A08C, 0x5EC8C5, 0xD4D4D4,
          0x525252, 0xFF8A8A, 0xA8F0B8, 0xFFE08A, 0x8AB0FF, 0xE8C4B0, 0x8AE8E4, 0xFAFAFA}},
        {TerminalChrome::light(), "light", "#FFFFFF", 0xFFFFFF, 0x171717, 0x1D4ED8, 0xFFFFFF, 0x1D4ED8, 0x171717, 0.18, "0;15",
         {0x171717, 0xC23B3B, 0x2A8A4A, 0xB8860B, 0x1D4ED8, 0xB86B4A, 0x2A8A88, 0x525252,
          0xA1A1A1, 0xE05555, 0x3CB86A, 0xD4A017, 0x4D73F0, 0xD4886A, 0x3CB8B4, 0x0A0A0A}},
    };
    for (const Set& s : sets) {
        const std::string name = s.id;
        EXPECT_EQ(s.chrome.id, QString::fromLatin1(s.id));
        expectColour(s.chrome.canvas, s.canvas, name + " canvas");
        expectRGB(s.chrome.background, s.background, name + " background");
        expectRGB(s.chrome.foreground, s.foreground, name + " foreground");
        expectRGB(s.chrome.caret, s.caret, name + " caret");
        expectRGB(s.chrome.caretText, s.caretText, name + " caretText");
        expectRGB(s.chrome.selection, s.selection, name + " selection");
        expectRGB(s.chrome.selectionForeground, s.selectionForeground, name + " selectionForeground");
        EXPECT_DOUBLE_EQ(s.chrome.selectionAlpha, s.selectionAlpha) << name;
        EXPECT_EQ(s.chrome.colorFgBg, QString::fromLatin1(s.colorFgBg)) << name;
        for (size_t i = 0; i < 16; ++i)
            expectRGB(s.chrome.ansi[i], s.ansi[i], name + " ansi " + std::to_string(i));
    }
}

TEST(ColorTable, CodeColours)
{
    struct Row {
        const char* field;
        RGB8 CodeChrome::*member;
        uint32_t dark, light;
    };
    const Row rows[] = {
        {"plain", &CodeChrome::plain, 0xFAFAFA, 0x171717},
        {"comment", &CodeChrome::comment, 0x6E7681, 0x6B7280},
        {"keyword", &CodeChrome::keyword, 0xFF8A8A, 0xC23B3B},
        {"type", &CodeChrome::type, 0xFFE08A, 0xB8860B},
        {"string", &CodeChrome::string, 0xA8F0B8, 0x2A8A4A},
        {"number", &CodeChrome::number, 0xE8C4B0, 0xB86B4A},
        {"attribute", &CodeChrome::attribute, 0x8AE8E4, 0x2A8A88},
        {"punctuation", &CodeChrome::punctuation, 0xA1A1A1, 0x525252},
        {"gutter", &CodeChrome::gutter, 0x5A5A5A, 0x9A9A9A},
        {"gutterActive", &CodeChrome::gutterActive, 0xCFCFCF, 0x3A3A3A},
    };
    const CodeChrome dark = CodeChrome::dark(), light = CodeChrome::light();
    for (const Row& row : rows) {
        expectRGB(dark.*row.member, row.dark, std::string("dark ") + row.field);
        expectRGB(light.*row.member, row.light, std::string("light ") + row.field);
    }
    EXPECT_DOUBLE_EQ(dark.currentLineAlpha, 0.05);
    EXPECT_DOUBLE_EQ(light.currentLineAlpha, 0.05);
}

TEST(ColorTable, BrandColours)
{
    struct Row {
        const char* name;
        const QColor& colour;
        double r, g, b;
    };
    const Row rows[] = {
        {"brandAmber", brandAmber(), 1.0, 0.69, 0.18},
        {"brandBlue", brandBlue(), 0.36, 0.56, 1.0},
        {"brandDeepBlue", brandDeepBlue(), 0.11, 0.31, 0.85},
        {"brandIce", brandIce(), 0.86, 0.92, 1.0},
        {"brandSky", brandSky(), 0.22, 0.74, 0.97},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(row.colour.redF(), row.r, 1e-4) << row.name;
        EXPECT_NEAR(row.colour.greenF(), row.g, 1e-4) << row.name;
        EXPECT_NEAR(row.colour.blueF(), row.b, 1e-4) << row.name;
        EXPECT_EQ(row.colour.alpha(), 255) << row.name;
    }
}
