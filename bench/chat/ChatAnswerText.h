#pragma once

// An agent's answer of a given size for the chat benchmarks: headings, paragraphs of mixed
// scripts, emoji with joiners and combining marks, bulleted and numbered lists, fenced code,
// quotes, tables, links, markdown images, bare web addresses and paths (some wrapped over
// lines), and long lines without media that still carry slashes and dotted words.

#include <QString>
#include <QStringList>

namespace qvbench {

// `mediaEvery`: one section in so many carries media references (a markdown image, a
// wrapped web address and a path); the others hold only look-alikes (folders, pages,
// source paths, versions) that still pass the scan's quick test or come close.
inline QString answerOf(qsizetype bytes, int mediaEvery)
{
    static const QStringList plain{
        QStringLiteral("The parser reads **every** line once; ünïcødé, naïve, 日本語のテキスト, مرحبا and 👨‍👩‍👧 🇫🇷 e\u0301 "
                       "stay whole. See src/chat/ChatMediaScan.cpp and docs/readme.md for the rules, or "
                       "https://example.com/docs/chat/scan.html for the long form."),
        QStringLiteral("Build logs live in build/logs/ with paths like a/b/c/d and versions like 1.2.3; nothing here "
                       "is media, but every word makes the quick test look twice: v1.0/rc.2, x.y/z, ~/notes.txt."),
        QStringLiteral("Run `cmake --build build --target chat_markdown_test -j3` and then open the report at\n"
                       "https://ci.example.com/job/1234/artifact/\nreports/summary.html when it finishes."),
    };
    static const QString media = QStringLiteral(
        "Here is the chart: ![Quarterly sales](https://example.com/reports/q3/chart.png) and the raw data at "
        "https://example.com/reports/q3/\ndata-2024.pdf, plus a local copy in /tmp/out/shot.png:12.");
    static const QString code = QStringLiteral(
        "```cpp\nint main() {\n    for (int i = 0; i < 10; ++i)\n        std::puts(\"/tmp/x.png\");\n}\n```\n");
    static const QString list = QStringLiteral("- first item with `code` and src/a/b.cpp\n- second item\n  continued line\n"
                                               "1. numbered\n2) another one with ./scripts/build.sh\n");
    static const QString table = QStringLiteral("| file | change | time |\n|------|--------|-----:|\n"
                                                "| src/chat/a.cpp | **renamed** `x` | 12 ms |\n| b.h | — 👍 | 3 ms |\n");
    static const QString mediaItem = QStringLiteral("- /tmp/media/clip.mp4\n");
    QString out;
    out.reserve(bytes + 4096);
    for (int i = 0; out.size() < bytes; ++i) {
        const bool withMedia = i % mediaEvery == 0;
        out += QStringLiteral("## Section %1\n\n").arg(i);
        out += (withMedia ? media : plain[i % plain.size()]) + QStringLiteral("\n\n");
        out += list + (withMedia ? mediaItem : QString()) + u'\n';
        if (i % 3 == 0)
            out += code + u'\n';
        if (i % 4 == 1)
            out += table + u'\n';
        out += QStringLiteral("> a quoted line %1\n---\n").arg(i);
    }
    return out;
}

} // namespace qvbench
