#include "panes/files/FilesIndent.h"
#include "panes/files/FilesLanguage.h"

#include <gtest/gtest.h>

using namespace qv;
using L = FilesLanguage;

namespace {

TEST(FilesLanguage, DetectsFromNameExtensionDotFileAndShebang)
{
    const struct {
        const char* name;
        const char* firstLine;
        L language;
    } cases[] = {
        {"Makefile", "", L::makefile},
        {"GNUmakefile", "", L::makefile},
        {"Dockerfile", "", L::dockerfile},
        {"Dockerfile.dev", "", L::dockerfile},
        {"Containerfile", "", L::dockerfile},
        {"Podfile", "", L::ruby},
        {"Gemfile", "", L::ruby},
        {"package.json", "", L::json},
        {"package-lock.json", "", L::json},
        {"FILE.JSON", "", L::json},
        {"Cargo.lock", "", L::toml},
        {".zshrc", "", L::shell},
        {".bashrc", "", L::shell},
        {".env", "", L::toml},
        {".gitignore", "", L::shell},
        {"main.go", "", L::go},
        {"lib.rs", "", L::rust},
        {"view.TSX", "", L::javascript},
        {"Info.plist", "", L::markup},
        {"build.mk", "", L::makefile},
        {"notes.txt", "", L::plain},
        {"archive.tar.gz", "", L::plain},
        {"trailing.", "", L::plain},
        {"run", "#!/usr/bin/env python3", L::python},
        {"run", "#!/bin/bash -e", L::shell},
        {"run", "#!\t/usr/local/bin/NODE  --flag", L::javascript},
        {"run", "#!", L::plain},
        {"run", "#!   ", L::plain},
        {"run", "#!/usr/bin/perl", L::plain},
        {"run", "# not a shebang", L::plain},
        {"script.py", "#!/bin/sh", L::python},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " | " + c.firstLine);
        EXPECT_EQ(filesLanguage::detect(QString::fromUtf8(c.name), QString::fromUtf8(c.firstLine)), c.language);
    }
}

TEST(FilesLanguage, ShebangTakesTheInterpreterAfterALauncher)
{
    const struct {
        const char* line;
        std::optional<L> language;
    } cases[] = {
        {"#!/usr/bin/env ruby", L::ruby},
        {"#!/usr/bin/env -S deno run", std::nullopt}, // "-S" is no program and env is none
        {"#!/usr/bin/lua5 x", std::nullopt},
        {"#!/opt/php -q", L::php},
        {"#!swift", L::swift},
        {"#!/bin/zsh /bin/bash", L::shell},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(filesLanguage::fromShebang(QString::fromUtf8(c.line)), c.language);
    }
}

TEST(FilesLanguage, NamesRoundTripAndDisplay)
{
    for (L l : filesLanguage::allCases)
        EXPECT_EQ(filesLanguage::fromRaw(filesLanguage::rawValue(l)), l);
    EXPECT_EQ(filesLanguage::rawValue(L::cLike), QStringLiteral("cLike"));
    EXPECT_EQ(filesLanguage::displayName(L::cLike), QStringLiteral("C-family"));
    EXPECT_EQ(filesLanguage::displayName(L::plain), QStringLiteral("Plain Text"));
    EXPECT_EQ(filesLanguage::displayName(L::javascript), QStringLiteral("JavaScript"));
    EXPECT_FALSE(filesLanguage::fromRaw(u"Swift"));
}

QString indented(std::initializer_list<int> runs)
{
    QString out;
    for (int n : runs)
        out += QString(n, u' ') + QStringLiteral("x\n");
    return out;
}

TEST(FilesIndent, InfersTheUnitFromLeadingWhiteSpace)
{
    const QString tenTabs = QString(QStringLiteral("\tx\n")).repeated(10);
    const struct {
        const char* name;
        QString text;
        L language;
        FilesIndent indent;
    } cases[] = {
        {"4 and 8", indented({4, 8, 0}), L::plain, FilesIndent::spaces(4)},
        {"2, 4 and 6", indented({2, 4, 6}), L::plain, FilesIndent::spaces(2)},
        {"3 and 6", indented({3, 6}), L::plain, FilesIndent::spaces(3)},
        {"2 and 3", indented({2, 3}), L::plain, FilesIndent::spaces(2)},
        {"16 and 32", indented({16, 32}), L::plain, FilesIndent::spaces(8)},
        {"ten tabs, three spaces", tenTabs + indented({4, 4, 4}), L::plain, FilesIndent::tabs()},
        {"three of each", tenTabs.left(9) + indented({4, 4, 4}), L::plain, FilesIndent::spaces(4)},
        {"single spaces only, json", QStringLiteral("/*\n * a\n * b\n */\n"), L::json, FilesIndent::spaces(2)},
        {"single spaces only, go", QStringLiteral(" a\n b\n"), L::go, FilesIndent::tabs()},
        {"empty go", QString(), L::go, FilesIndent::tabs()},
        {"empty makefile", QString(), L::makefile, FilesIndent::tabs()},
        {"empty python", QString(), L::python, FilesIndent::spaces(4)},
        {"blank lines skipped", QStringLiteral("\n\n\n    a\n\n        b"), L::plain, FilesIndent::spaces(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilesIndent::detect(c.text, c.language, 400), c.indent);
    }
}

TEST(FilesIndent, IgnoresLinesPastTheBudget)
{
    // 400 non-empty lines (blank lines between them do not count), then a tab-heavy tail.
    QString text;
    for (int i = 0; i < 400; ++i)
        text += (i == 0 ? QStringLiteral("    a\n\n") : QStringLiteral("b\n"));
    const QString tail = QString(QStringLiteral("\tx\n")).repeated(50);
    EXPECT_EQ(FilesIndent::detect(text + tail, L::plain, 400), FilesIndent::spaces(4));
    EXPECT_EQ(FilesIndent::detect(text + tail, L::plain, 402), FilesIndent::tabs());
}

TEST(FilesIndent, UnitIsATabOrAtLeastOneSpace)
{
    EXPECT_EQ(FilesIndent::tabs().unit(), QStringLiteral("\t"));
    EXPECT_EQ(FilesIndent::spaces(3).unit(), QStringLiteral("   "));
    EXPECT_EQ(FilesIndent::spaces(0).unit(), QStringLiteral(" "));
}

} // namespace
