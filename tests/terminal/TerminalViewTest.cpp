#include "terminal/TerminalView.h"
#include "terminal/TerminalSharedGlyphAtlas.h"

#include "support/TestEnvironment.h"
#include "terminal/TerminalTestSupport.h"
#include "ui/kit/Fonts.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStyleHints>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace qv;
using qv::test::dump;
using qv::test::findLine;
using qv::test::waitFor;

namespace {

// With an X server (the test script runs the suite under Xvfb) the screenshots come from the
// real OpenGL scene graph rather than the offscreen platform's software path.
const bool kUseX = [] {
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

// The run that exists for the paced frames (an X server and the threaded render loop) must
// not pass by skipping them.
bool renderThreadRequired()
{
    return qEnvironmentVariableIntValue("QV_REQUIRE_RENDER_THREAD") == 1;
}

QString screenshotDir()
{
    const QString dir = qv::test::binDir() + QStringLiteral("/../screenshots/terminal");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

struct Harness {
    QQuickWindow window;
    TerminalView* view;

    explicit Harness(int columns = 100, int rows = 30)
    {
        view = new TerminalView(TerminalOptions{columns, rows, "xterm-256color", 1000}, window.contentItem());
        const TerminalFontMetrics& m = view->fontMetrics();
        const QPointF margin = view->gridOrigin();
        window.resize(int(std::ceil(columns * m.cellWidth() + 2 * margin.x())), int(std::ceil(rows * m.cellHeight() + 2 * margin.y())));
        view->setSize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->forceActiveFocus();
        grab();
    }

    // What the screen holds now: output parsed on the terminal's thread is drawn once it was
    // delivered here, and at the end of a flood once the paced frame is due.
    QImage grab()
    {
        EXPECT_TRUE(waitFor([&] { return !view->terminal()->hasUndeliveredOutput() && !view->outputFramePending(); }));
        return window.grabWindow();
    }

    // The middle of a cell (or any fraction of one), in the window.
    QPoint pointAt(double column, double row) const
    {
        const TerminalFontMetrics& m = view->fontMetrics();
        return (view->gridOrigin() + QPointF(column * m.cellWidth(), row * m.cellHeight())).toPoint();
    }

    // The pixel colours found inside the cells of a line's columns [from, to).
    QList<QRgb> coloursIn(const QImage& image, int row, int from, int to)
    {
        const TerminalFontMetrics& m = view->fontMetrics();
        const QPointF o = view->gridOrigin();
        const qreal dpr = image.devicePixelRatio();
        QList<QRgb> colours;
        for (qreal y = o.y() + row * m.cellHeight(); y < o.y() + (row + 1) * m.cellHeight(); y += 1)
            for (qreal x = o.x() + from * m.cellWidth(); x < o.x() + to * m.cellWidth(); x += 1)
                colours.append(image.pixel(int(x * dpr), int(y * dpr)) & 0xffffff);
        return colours;
    }
};

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QStringList environment()
{
    return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + QDir::homePath()};
}

TEST(TerminalView, ScreenshotShellAfterColouredListing)
{
    QTemporaryDir dir;
    // Folders as a user's would be: 0755, whatever the test's mask (ls colours other-writable
    // folders differently).
    for (const char* name : {"projects", "photos"}) {
        QDir(dir.path()).mkdir(name);
        QFile::setPermissions(dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
    QFile script(dir.filePath("build.sh"));
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\n");
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    script.close();
    QFile::link(dir.filePath("notes.txt"), dir.filePath("link-to-notes"));

    Harness h(100, 20);
    ASSERT_TRUE(h.view->startProcess("/bin/bash", {"--norc", "--noprofile", "-i"},
        environment() << "PS1=\\[\\e[1;32m\\]dev@box\\[\\e[0m\\]:\\[\\e[1;34m\\]\\W\\[\\e[0m\\]$ ", dir.path()));
    const TerminalScreen& s = h.view->terminal()->screen();
    ASSERT_TRUE(waitFor([&] { return s.lineText(0).contains("$"); })) << dump(s);
    h.view->terminal()->send(QString("ls -l --color=always\r"));
    int row = INT32_MIN;
    ASSERT_TRUE(waitFor([&] {
        row = findLine(s, [](const QString& l) { return l.endsWith(" projects"); });
        return row != INT32_MIN && s.lineText(s.cursorRow()).endsWith("$");
    })) << dump(s);

    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(screenshotDir() + "/shell-ls.png"));
    // Directories are bold blue, which draws in the theme's bright blue.
    const QRgb brightBlue = h.view->palette().indexed(12);
    const int column = s.lineText(row).indexOf("projects");
    const QList<QRgb> colours = h.coloursIn(shot, row, column, column + 8);
    EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [&](QRgb c) { return near(c, brightBlue); }));
    // And the caret sits after the prompt in the caret colour.
    const QList<QRgb> caret = h.coloursIn(shot, s.cursorRow(), s.cursorColumn(), s.cursorColumn() + 1);
    EXPECT_TRUE(std::count_if(caret.begin(), caret.end(), [&](QRgb c) { return near(c, h.view->palette().colors().caret.rgb()); })
        > caret.size() / 2);
}

TEST(TerminalView, ScreenshotFullScreenProgram)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("story.txt"));
    text.open(QIODevice::WriteOnly);
    for (int i = 1; i <= 200; ++i)
        text.write(QByteArray("line ") + QByteArray::number(i) + " of a long file, shown by a full-screen pager\n");
    text.close();

    Harness h(90, 24);
    ASSERT_TRUE(h.view->startProcess("/usr/bin/less", {"-R", text.fileName()}, environment() << "LESS=", dir.path()));
    const TerminalScreen& s = h.view->terminal()->screen();
    ASSERT_TRUE(waitFor([&] { return s.isAlternateScreen() && s.lineText(0).startsWith("line 1 "); })) << dump(s);
    // Page down through the keyboard path, as a user would.
    QTest::keyClick(&h.window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return s.lineText(0).startsWith("line 24 "); })) << dump(s);
    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(screenshotDir() + "/less.png"));
    EXPECT_EQ(h.view->rows(), 24);

    QTest::keyClick(&h.window, Qt::Key_Q);
    EXPECT_TRUE(waitFor([&] { return !h.view->terminal()->process()->isRunning(); }));
    EXPECT_FALSE(s.isAlternateScreen());
}

TEST(TerminalView, ScreenshotWideCharactersAndAttributes)
{
    Harness h(80, 12);
    const char* script =
        "printf 'wide: \\344\\270\\255\\346\\226\\207 \\346\\227\\245\\346\\234\\254\\350\\252\\236 \\355\\225\\234\\352\\270\\200 | accents: e\\314\\201 n\\314\\203 | end\\n';"
        "printf '\\033[1mbold\\033[0m \\033[3mitalic\\033[0m \\033[4munderline\\033[0m \\033[7minverse\\033[0m \\033[9mstrike\\033[0m\\n';"
        "printf '\\033[38;5;208m256-colour orange\\033[0m \\033[38;2;120;200;255;48;2;40;40;90m true colour \\033[0m\\n';"
        "printf '\\342\\224\\214\\342\\224\\200\\342\\224\\200\\342\\224\\220\\n\\342\\224\\202ok\\342\\224\\202\\n\\342\\224\\224\\342\\224\\200\\342\\224\\200\\342\\224\\230\\n';"
        "sleep 30";
    ASSERT_TRUE(h.view->startProcess("/bin/sh", {"-c", script}, environment()));
    const TerminalScreen& s = h.view->terminal()->screen();
    ASSERT_TRUE(waitFor([&] { return s.lineText(4) == QString::fromUtf8("│ok│"); })) << dump(s);
    EXPECT_EQ(s.lineText(0), QString::fromUtf8("wide: 中文 日本語 한글 | accents: e\xcc\x81 n\xcc\x83 | end"));
    // A double-width character fills its cell and the next.
    const TerminalCell* line = s.grid().line(0);
    EXPECT_TRUE(line[6].has(TerminalCell::Wide));
    EXPECT_TRUE(line[7].has(TerminalCell::WideTail));

    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(screenshotDir() + "/utf8-wide.png"));
    // The true-colour run keeps its exact background.
    const int column = s.lineText(2).indexOf("true colour");
    const QList<QRgb> colours = h.coloursIn(shot, 2, column, column + 4);
    EXPECT_TRUE(std::count(colours.begin(), colours.end(), qRgb(40, 40, 90) & 0xffffff) > colours.size() / 2);

    // The same screen in the light appearance, to be looked at beside the dark one.
    h.view->applyChrome(TerminalChrome::light());
    ASSERT_TRUE(h.grab().save(screenshotDir() + "/utf8-wide-light.png"));
}

// The screen as a plain painter draws it: the default background, then every cell's text in
// its own colour at its own place.
QImage referenceRendering(const TerminalView& view, const QSize& size, qreal dpr)
{
    const TerminalScreen& s = view.terminal()->screen();
    const TerminalFontMetrics& m = view.fontMetrics();
    QImage image(size, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(view.palette().background());
    QPainter p(&image);
    p.translate(view.gridOrigin());
    for (int row = 0; row < s.rows(); ++row) {
        const TerminalCell* line = s.grid().line(row);
        for (int col = 0; col < s.columns(); ++col) {
            const char32_t ch = line[col].ch();
            if (!ch || ch == U' ')
                continue;
            p.setFont(m.variant(0));
            p.setPen(QColor::fromRgb(view.palette().cellForeground(line[col], false)));
            p.drawText(QPointF(col * m.cellWidth(), row * m.cellHeight() + m.ascent()), QString::fromUcs4(&ch, 1));
        }
    }
    return image;
}

// Cells whose ink in the shot is missing or far from the reference's: a glyph drawn blank, in
// the wrong colour or in the wrong place.
int cellsUnlikeReference(const QImage& shot, const QImage& reference, const TerminalView& view)
{
    const TerminalScreen& s = view.terminal()->screen();
    const TerminalFontMetrics& m = view.fontMetrics();
    const qreal dpr = shot.devicePixelRatio();
    const QRgb bg = view.palette().background();
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    int unlike = 0;
    for (int row = 0; row < s.rows(); ++row)
        for (int col = 0; col < s.columns(); ++col) {
            long ink = 0, diff = 0;
            const QPointF o = view.gridOrigin();
            const int x0 = int((o.x() + col * m.cellWidth()) * dpr), y0 = int((o.y() + row * m.cellHeight()) * dpr);
            for (int y = y0; y < int((o.y() + (row + 1) * m.cellHeight()) * dpr); ++y)
                for (int x = x0; x < int((o.x() + (col + 1) * m.cellWidth()) * dpr); ++x) {
                    const QRgb r = reference.pixel(x, y);
                    ink += distance(r, bg);
                    diff += distance(shot.pixel(x, y), r);
                }
            if (ink > 0 && diff * 2 > ink)
                ++unlike;
        }
    return unlike;
}

QString shotName(const QString& base, QQuickWindow& window)
{
    const bool software = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    return QStringLiteral("%1/%2-%3-dpr%4.png")
        .arg(screenshotDir(), base, software ? "software" : "gpu")
        .arg(window.effectiveDevicePixelRatio());
}

// Colourful screens overflowed a cache of glyphs per colour and then drew no text at all. These
// run again at a pixel ratio of 2 and under the software scene graph (see CMakeLists.txt).
TEST(TerminalViewColours, EveryGlyphOfASixteenColourScreenDraws)
{
    Harness h(160, 50);
    QByteArray text;
    for (int i = 0; i < 160 * 50; ++i) {
        const int colour = (i / 94) % 16;
        text += "\x1b[" + QByteArray::number(colour < 8 ? 30 + colour : 90 + colour - 8) + "m";
        text += char('!' + i % 94);
    }
    h.view->terminal()->feed(text);
    h.view->terminal()->feed(QByteArray("\x1b[?25l"));
    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(shotName("colours-ansi", h.window)));
    const QImage reference = referenceRendering(*h.view, shot.size(), shot.devicePixelRatio());
    reference.save(shotName("colours-ansi-reference", h.window));
    EXPECT_EQ(cellsUnlikeReference(shot, reference, *h.view), 0);

    // Drawn again from the same atlas, nothing is lost either.
    h.view->setColors(h.view->palette().colors());
    EXPECT_EQ(cellsUnlikeReference(h.grab(), reference, *h.view), 0);
}

TEST(TerminalViewColours, TwentyThousandTrueColoursDraw)
{
    Harness h(250, 80);
    QByteArray text;
    for (int i = 0; i < 250 * 80; ++i) {
        // Bright enough to tell from the dark background, every one different.
        const int r = 80 + i % 160, g = 80 + (i / 160) % 160, b = 255 - (i % 7) * 20;
        text += "\x1b[38;2;" + QByteArray::number(r) + ";" + QByteArray::number(g) + ";" + QByteArray::number(b) + "m";
        text += char('A' + i % 26);
    }
    h.view->terminal()->feed(text);
    h.view->terminal()->feed(QByteArray("\x1b[?25l"));
    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(shotName("colours-true", h.window)));
    const QImage reference = referenceRendering(*h.view, shot.size(), shot.devicePixelRatio());
    EXPECT_EQ(cellsUnlikeReference(shot, reference, *h.view), 0);
}

TEST(TerminalViewColours, AFloodThroughThePaneEndsOnItsLastStateDrawn)
{
    // Megabytes of colour runs from a real child, parsed on the terminal's thread while the
    // pane draws paced frames: the last frame shows the last screen, every glyph of it.
    QTemporaryDir dir;
    QFile f(dir.filePath("flood"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 40000; ++i) {
        QByteArray line;
        for (int run = 0; run < 12; ++run) {
            const int n = i * 12 + run;
            line += n % 2 ? "\x1b[38;5;" + QByteArray::number(16 + n % 216) + "m"
                          : "\x1b[38;2;" + QByteArray::number(90 + n % 160) + ";" + QByteArray::number(200 - n % 90) + ";230m";
            line += QByteArray(1 + n % 9, char('A' + n % 26));
        }
        f.write(line + "\x1b[0m " + QByteArray::number(i) + "\r\n");
    }
    f.write("\x1b[?25lthe end");
    f.close();

    Harness h(120, 40);
    bool exited = false;
    QObject::connect(h.view->terminal(), &LocalProcessTerminal::processExited, [&] { exited = true; });
    ASSERT_TRUE(h.view->startProcess("/bin/sh", {"-c", "stty -opost; exec cat \"$1\"", "sh", f.fileName()}, environment()));
    ASSERT_TRUE(waitFor([&] { return exited; }, 60000));
    const TerminalScreen& s = h.view->terminal()->screen();
    EXPECT_EQ(s.lineText(s.rows() - 1), "the end");
    EXPECT_TRUE(s.lineText(s.rows() - 2).endsWith(" 39999"));
    EXPECT_GT(h.view->framesDrawn(), 0);

    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(shotName("flood-last-frame", h.window)));
    const QImage reference = referenceRendering(*h.view, shot.size(), shot.devicePixelRatio());
    EXPECT_EQ(cellsUnlikeReference(shot, reference, *h.view), 0);
    h.view->applyChrome(TerminalChrome::light());
    ASSERT_TRUE(h.grab().save(shotName("flood-last-frame-light", h.window)));
}

TEST(TerminalViewColours, ThousandsOfDistinctGlyphsGrowTheAtlas)
{
    // Screen after screen of different double-width characters: each one draws whole.
    Harness h(120, 30);
    for (int page = 0; page < 6; ++page) {
        QByteArray text = "\x1b[H";
        for (int i = 0; i < 60 * 30; ++i) {
            const char32_t c = char32_t(0x4e00 + page * 1800 + i);
            text += QString::fromUcs4(&c, 1).toUtf8();
            if (i % 60 == 59)
                text += "\r\n";
        }
        text.chop(2);
        h.view->terminal()->feed(text + "\x1b[?25l");
        const QImage shot = h.grab();
        const QImage reference = referenceRendering(*h.view, shot.size(), shot.devicePixelRatio());
        EXPECT_EQ(cellsUnlikeReference(shot, reference, *h.view), 0) << "page " << page;
        if (page == 5)
            shot.save(shotName("atlas-cjk", h.window));
    }
}

// Panes of one window in one font draw from one atlas: a pane that fills it with new glyphs
// (growing it, so that every texture made before is too small) leaves the other pane drawing
// whole, both before and after that pane draws again.
TEST(TerminalViewColours, PanesOfAWindowShareOneAtlasAndEachDrawsWhole)
{
    QQuickWindow window;
    const TerminalOptions options{60, 20, "xterm-256color", 1000};
    auto* left = new TerminalView(options, window.contentItem());
    auto* right = new TerminalView(options, window.contentItem());
    const TerminalFontMetrics& m = left->fontMetrics();
    const QSizeF paneSize(std::ceil(60 * m.cellWidth() + 2 * left->gridOrigin().x()),
                          std::ceil(20 * m.cellHeight() + 2 * left->gridOrigin().y()));
    left->setSize(paneSize);
    right->setSize(paneSize);
    right->setX(paneSize.width());
    window.resize(int(2 * paneSize.width()), int(paneSize.height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto settled = [&] {
        return waitFor([&] {
            for (TerminalView* v : {left, right})
                if (v->terminal()->hasUndeliveredOutput() || v->outputFramePending())
                    return false;
            return true;
        });
    };
    // Each pane against a painter's rendering of its own screen, cut from one shot.
    const auto unlike = [&](TerminalView* view) {
        const QImage shot = window.grabWindow();
        const qreal dpr = shot.devicePixelRatio();
        QImage part = shot.copy(QRectF(view->position() * dpr, view->size() * dpr).toRect());
        part.setDevicePixelRatio(dpr);
        return cellsUnlikeReference(part, referenceRendering(*view, part.size(), dpr), *view);
    };
    const auto page = [](int first, int count) {
        QByteArray text = "\x1b[H";
        for (int i = 0; i < count; ++i) {
            const char32_t c = char32_t(first + i);
            text += QString::fromUcs4(&c, 1).toUtf8();
            if (i % 30 == 29 && i + 1 < count)
                text += "\r\n";
        }
        return text + "\x1b[?25l";
    };
    left->terminal()->feed(QByteArray("\x1b[?25l\x1b[31mred \x1b[1;32mbold green \x1b[0;3;34mitalic blue\x1b[0m plain"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(unlike(left), 0);

    for (int round = 0; round < 3; ++round) {
        right->terminal()->feed(page(0x4e00 + round * 600, 600));
        ASSERT_TRUE(settled());
        EXPECT_EQ(unlike(right), 0) << "round " << round;
        EXPECT_EQ(unlike(left), 0) << "the other pane, round " << round;
    }
    left->terminal()->feed(page(0x5e00, 600));
    ASSERT_TRUE(settled());
    EXPECT_EQ(unlike(left), 0);
    EXPECT_EQ(unlike(right), 0);

    if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return;
    // One atlas holds both panes' glyphs: the one a third pane of this font would be given.
    const auto shared = TerminalSharedGlyphAtlas::acquire(&window, m, window.effectiveDevicePixelRatio());
    EXPECT_GE(shared->atlas().glyphCount(), 4 * 600);
    EXPECT_GT(shared->atlas().image().width(), TerminalGlyphAtlas::kInitialSize);
}

// Atlases are shared by window, font and pixel ratio, for as long as a pane holds one; a
// pane's wake goes to the others only.
TEST(TerminalSharedGlyphAtlas, OneAtlasPerWindowFontAndRatioWakingTheOtherPanes)
{
    const TerminalFontMetrics mono(TerminalFontMetrics::defaultFont());
    const TerminalFontMetrics larger(TerminalFontMetrics::defaultFont(20));
    int windowA = 0, windowB = 0;
    auto atlas = TerminalSharedGlyphAtlas::acquire(&windowA, mono, 1);
    struct Case {
        const char* what;
        std::shared_ptr<TerminalSharedGlyphAtlas> other;
        bool same;
    } cases[] = {
        {"same window, font and ratio", TerminalSharedGlyphAtlas::acquire(&windowA, mono, 1), true},
        {"another window", TerminalSharedGlyphAtlas::acquire(&windowB, mono, 1), false},
        {"another font size", TerminalSharedGlyphAtlas::acquire(&windowA, larger, 1), false},
        {"another pixel ratio", TerminalSharedGlyphAtlas::acquire(&windowA, mono, 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.other == atlas, c.same) << c.what;

    atlas->atlas().beginFrame();
    ASSERT_TRUE(atlas->atlas().glyph(U'x', nullptr, 0, false));
    {
        auto a = std::make_shared<std::atomic<bool>>(false);
        auto b = std::make_shared<std::atomic<bool>>(false);
        auto c = std::make_shared<std::atomic<bool>>(false);
        atlas->join(a);
        atlas->join(b);
        atlas->join(c);
        atlas->leave(c);
        atlas->wakeOthers(a);
        EXPECT_FALSE(a->load()) << "never the pane that woke the others";
        EXPECT_TRUE(b->load());
        EXPECT_FALSE(c->load()) << "a pane that left";
    }
    for (Case& c : cases)
        c.other.reset();
    std::weak_ptr<TerminalSharedGlyphAtlas> gone = atlas;
    atlas.reset();
    EXPECT_TRUE(gone.expired());
    const auto fresh = TerminalSharedGlyphAtlas::acquire(&windowA, mono, 1);
    EXPECT_EQ(fresh->atlas().glyphCount(), 0) << "once no pane holds it, the atlas and its glyphs are gone";
}

TEST(TerminalGlyphAtlas, EvictsTheLeastRecentlyUsedGlyphButNeverOneOfThisFrame)
{
    const TerminalFontMetrics metrics(TerminalFontMetrics::defaultFont(13));
    TerminalGlyphAtlas atlas(256);
    atlas.setFont(&metrics, 1);
    // Fill the atlas in one frame until it refuses: everything asked for is on screen.
    int capacity = 0;
    atlas.beginFrame();
    while (atlas.glyph(U'!' + char32_t(capacity), nullptr, 0, false))
        ++capacity;
    ASSERT_GT(capacity, 50);
    EXPECT_EQ(atlas.evictions(), 0u);
    EXPECT_EQ(atlas.image().width(), 256) << "grown to the largest size first";

    // The next frame uses the second half again, then needs new glyphs: the first half goes.
    atlas.beginFrame();
    for (int i = capacity / 2; i < capacity; ++i)
        ASSERT_TRUE(atlas.glyph(U'!' + char32_t(i), nullptr, 0, false));
    for (int i = 0; i < capacity / 2; ++i)
        ASSERT_TRUE(atlas.glyph(U'\u3041' + char32_t(i), nullptr, 1, false)) << i;
    EXPECT_EQ(atlas.evictions(), uint64_t(capacity / 2));
    EXPECT_EQ(atlas.glyphCount(), capacity);
    // The glyph that came back drew its own coverage into the reused slot.
    const QRect slot = *atlas.glyph(U'\u3041', nullptr, 1, false);
    int ink = 0;
    for (int y = slot.top(); y <= slot.bottom(); ++y)
        for (int x = slot.left(); x <= slot.right(); ++x)
            ink += qAlpha(atlas.image().pixel(x, y)) > 0;
    EXPECT_GT(ink, 5);
    // A double-width glyph fits a slot a narrow one left.
    atlas.beginFrame();
    const auto wide = atlas.glyph(U'\u4e2d', nullptr, 0, true);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 2 * slot.width());
}

TEST(TerminalGlyphAtlas, ABudgetSpreadsNewGlyphsOverFramesButNeverWithholdsOnesDrawn)
{
    const TerminalFontMetrics metrics(TerminalFontMetrics::defaultFont(13));
    TerminalGlyphAtlas atlas;
    atlas.setFont(&metrics, 1);
    const int wanted = 5 * TerminalGlyphAtlas::kGlyphsPerFrameAtLeast;
    auto askAll = [&] {
        int given = 0;
        for (int i = 0; i < wanted; ++i)
            given += atlas.glyph(U'\u4e00' + char32_t(i), nullptr, i % 4, i % 2) ? 1 : 0;
        return given;
    };
    // A budget spent at once: each frame draws its least, keeps what earlier frames drew and
    // says how many it left; no frame goes without progress.
    int frames = 0;
    for (int drawn = 0; drawn < wanted; ++frames) {
        atlas.beginFrame(1);
        const int given = askAll();
        EXPECT_EQ(given, std::min(wanted, drawn + TerminalGlyphAtlas::kGlyphsPerFrameAtLeast)) << "frame " << frames;
        EXPECT_EQ(atlas.deferredThisFrame(), wanted - given);
        drawn = given;
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(atlas.glyphCount(), wanted);
    // Without a budget, or with one the frame does not reach, everything new draws at once.
    for (const int64_t budget : {int64_t(0), int64_t(60'000'000'000)}) {
        atlas.clear();
        atlas.beginFrame(budget);
        EXPECT_EQ(askAll(), wanted) << budget;
        EXPECT_EQ(atlas.deferredThisFrame(), 0);
    }
}

TEST(TerminalFrames, AScreenOfNewGlyphsIsCompletedByTheFramesAfterIt)
{
    // Thousands of new double-width glyphs at once: the first frame for the screen draws what
    // its budget allows and the frames after it draw the rest, every cell whole at the end.
    Harness h(120, 30);
    QByteArray text = "\x1b[H";
    for (int i = 0; i < 60 * 30; ++i) {
        const char32_t c = char32_t(0x5000 + i);
        text += QString::fromUcs4(&c, 1).toUtf8();
        if (i % 60 == 59)
            text += "\r\n";
    }
    text.chop(2);
    std::atomic<bool> renderThread{false};
    QObject::connect(&h.window, &QQuickWindow::beforeSynchronizing, h.view, [&] {
        renderThread = QThread::currentThread() != h.view->thread();
    }, Qt::DirectConnection);
    int mostLeft = 0;
    QObject::connect(&h.window, &QQuickWindow::frameSwapped, h.view, [&] {
        mostLeft = std::max(mostLeft, h.view->lastFrameRowsLeftForLater());
    });
    const int before = h.view->framesDrawn();
    h.view->terminal()->feed(text + "\x1b[?25l");
    // Each frame draws only what its budget allows: an instrumented build on a loaded machine
    // needs many more of them for a screen of new glyphs.
    ASSERT_TRUE(waitFor([&] { return !h.view->outputFramePending() && h.view->framesDrawn() > before; }, 60000));
    if (!renderThread) {
        if (renderThreadRequired())
            FAIL() << "the scene graph rendered on the GUI thread, where these frames cannot be judged";
        GTEST_SKIP() << "the scene graph renders on the GUI thread here, where every frame draws all its glyphs";
    }
    EXPECT_GT(mostLeft, 0) << "the budget never held a glyph back";
    EXPECT_EQ(h.view->lastFrameRowsLeftForLater(), 0);
    const QImage shot = h.grab();
    EXPECT_EQ(cellsUnlikeReference(shot, referenceRendering(*h.view, shot.size(), shot.devicePixelRatio()), *h.view), 0);
}

TEST(TerminalFrames, AFrameNeverWaitsLongForAScreenTheParserHolds)
{
    // The screen held for long (a parse thread taken off the processor in mid-slice on a
    // loaded machine): frames for the window go on without this pane's new output, the GUI
    // thread never waiting for long, in their sync or for a delivery of output, and once the
    // screen is let go the pane draws by itself.
    Harness h(80, 24);
    std::atomic<bool> renderThread{false};
    QObject::connect(&h.window, &QQuickWindow::beforeSynchronizing, h.view, [&] {
        renderThread = QThread::currentThread() != h.view->thread();
    }, Qt::DirectConnection);
    h.view->terminal()->feed(QByteArray("before"));
    h.grab();
    std::atomic<bool> holding{false}, release{false};
    std::thread parser([&] {
        TerminalScreen::Lock lock(h.view->terminal()->screen());
        holding = true;
        // Let go after a while regardless: a frame that waits for the screen holds the GUI
        // thread, which would never say so.
        for (int ms = 0; !release && ms < 600; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!holding)
        std::this_thread::yield();
    const int drawn = h.view->framesDrawn();
    int swapped = 0;
    QObject::connect(&h.window, &QQuickWindow::frameSwapped, h.view, [&] { ++swapped; });
    QElapsedTimer longest;
    qint64 longestMs = 0;
    for (int i = 0; i < 10; ++i) {
        h.view->update();
        longest.start();
        // A delivery of what was parsed before the stall, as the parse thread posts it: it
        // must not wait for the screen either.
        emit h.view->terminal()->contentChanged();
        QCoreApplication::processEvents();
        longestMs = std::max(longestMs, longest.elapsed());
        QTest::qWait(20);
    }
    const bool framesWentOn = swapped > 0 && h.view->framesDrawn() == drawn;
    release = true;
    parser.join();
    if (!renderThread) {
        if (renderThreadRequired())
            FAIL() << "the scene graph rendered on the GUI thread, where these frames cannot be judged";
        GTEST_SKIP() << "the scene graph renders on the GUI thread here, where a frame waits for the screen";
    }
    EXPECT_TRUE(framesWentOn) << swapped << " frames swapped, " << h.view->framesDrawn() - drawn << " drawn by the pane";
    EXPECT_LT(longestMs, 150);
    EXPECT_TRUE(waitFor([&] { return h.view->framesDrawn() > drawn && !h.view->outputFramePending(); }));
}

TEST(TerminalView, AProgramCannotResizeThePaneOrDrawOutsideIt)
{
    QQuickWindow window;
    window.setColor(QColor(255, 0, 255));
    window.resize(600, 400);
    auto* view = new TerminalView(TerminalOptions{40, 10, "xterm-256color", 100}, window.contentItem());
    view->setPosition(QPointF(50, 40));
    view->setSize(QSizeF(300, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int columns = view->columns(), rows = view->rows();
    ASSERT_EQ(columns, view->fontMetrics().columnsFor(300 - 2 * TerminalView::kGridInset));

    LocalProcessTerminal& t = *view->terminal();
    QByteArray text = "\x1b[8;320;640t\x1b[48;5;33m";
    for (int i = 0; i < 400; ++i)
        text += "wider and taller than the pane ";
    t.feed(text);
    EXPECT_EQ(view->columns(), columns);
    EXPECT_EQ(view->rows(), rows);

    // The grid can still outgrow a pane squeezed below one cell; the drawing stays inside.
    view->setSize(QSizeF(4, 4));
    const QImage shot = window.grabWindow();
    ASSERT_TRUE(shot.save(screenshotDir() + "/resize-request-clipped.png"));
    const qreal dpr = shot.devicePixelRatio();
    int outside = 0;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) {
            const QPointF p(x / dpr, y / dpr);
            if (QRectF(50, 40, 4, 4).contains(p))
                continue;
            outside += (shot.pixel(x, y) & 0xffffff) != (qRgb(255, 0, 255) & 0xffffff);
        }
    EXPECT_EQ(outside, 0);
}

TEST(TerminalView, TheGridSitsAMarginInFromTheTopAndLeftEdges)
{
    Harness h(20, 4);
    LocalProcessTerminal& t = *h.view->terminal();
    EXPECT_EQ(h.view->columns(), 20);
    EXPECT_EQ(h.view->rows(), 4);
    t.feed(QByteArray("\x1b[41m\x1b[2J\x1b[3;5H"));
    const QImage shot = h.grab();
    ASSERT_TRUE(shot.save(screenshotDir() + "/grid-margin.png"));
    const QRgb bg = h.view->palette().background() & 0xffffff;
    const QRgb red = h.view->palette().indexed(1) & 0xffffff;
    const qreal dpr = shot.devicePixelRatio();
    const QPointF o = h.view->gridOrigin();
    // The margin shows the terminal's background; the grid's first cell starts right after it.
    for (const QPointF& p : {QPointF(1, 1), QPointF(o.x() - 1, o.y() + 3), QPointF(o.x() + 3, o.y() - 1)})
        EXPECT_EQ(shot.pixel(int(p.x() * dpr), int(p.y() * dpr)) & 0xffffff, bg) << p.x() << "," << p.y();
    EXPECT_EQ(shot.pixel(int((o.x() + 1) * dpr), int((o.y() + 1) * dpr)) & 0xffffff, red);

    // Points map to cells from the grid's corner; the margin belongs to the nearest cell.
    const TerminalFontMetrics& m = h.view->fontMetrics();
    struct Case {
        QPointF at;
        QPoint cell;
    } cases[] = {
        {o + QPointF(0.5, 0.5), {0, 0}},
        {QPointF(0, 0), {0, 0}},
        {o + QPointF(m.cellWidth() - 0.5, m.cellHeight() - 0.5), {0, 0}},
        {o + QPointF(m.cellWidth() + 0.5, 0.5), {1, 0}},
        {o + QPointF(3.5 * m.cellWidth(), 2.5 * m.cellHeight()), {3, 2}},
        {QPointF(h.view->width() - 1, h.view->height() - 1), {19, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.view->cellAt(c.at), c.cell) << c.at.x() << "," << c.at.y();
}

TEST(TerminalFramePacer, SpacesFramesByWhatTheyCost)
{
    constexpr int64_t ms = 1'000'000;
    struct Case {
        int64_t cost;
        int64_t interval;
    } cases[] = {{0, TerminalFramePacer::kVsyncNs}, {2 * ms, TerminalFramePacer::kVsyncNs}, {10 * ms, 30 * ms},
        {40 * ms, TerminalFramePacer::kSlowestNs}};
    for (const Case& c : cases) {
        TerminalFramePacer pacer;
        for (int i = 0; i < 20; ++i)
            pacer.frameCost(c.cost);
        EXPECT_EQ(pacer.interval(), c.interval) << c.cost;
        EXPECT_EQ(pacer.delay(100 * ms), 0) << "a pane that drew nothing yet draws at once";
        pacer.drawn(100 * ms);
        const int64_t expected = c.interval > TerminalFramePacer::kVsyncNs ? c.interval - 5 * ms : 0;
        EXPECT_EQ(pacer.delay(105 * ms), expected) << c.cost;
        EXPECT_EQ(pacer.delay(100 * ms + c.interval), 0) << "due at the end of the interval";
    }
    // Cheap frames again bring the rate back up to every vsync.
    TerminalFramePacer pacer;
    pacer.frameCost(40 * ms);
    for (int i = 0; i < 20; ++i)
        pacer.frameCost(1 * ms);
    EXPECT_EQ(pacer.interval(), TerminalFramePacer::kVsyncNs);
}

TEST(TerminalFramePacer, AFloodStepsDownToTwentyFramesASecondAndAPauseEndsIt)
{
    constexpr int64_t ms = 1'000'000;
    TerminalFramePacer pacer;
    pacer.frameCost(1 * ms);
    int64_t now = 0;
    // Output on every frame: after a few of them, frames come 50 ms apart.
    for (int i = 0; i <= TerminalFramePacer::kFloodFrames; ++i) {
        EXPECT_EQ(pacer.delay(now), 0) << i;
        pacer.drawn(now);
        now += TerminalFramePacer::kVsyncNs;
    }
    EXPECT_TRUE(pacer.flooding());
    EXPECT_EQ(pacer.interval(), TerminalFramePacer::kSlowestNs);
    const int64_t last = now - TerminalFramePacer::kVsyncNs;
    EXPECT_EQ(pacer.delay(now), last + TerminalFramePacer::kSlowestNs - now);
    // The last state is drawn when its interval ends; the flood goes on as long as output does.
    now = last + TerminalFramePacer::kSlowestNs;
    EXPECT_EQ(pacer.delay(now), 0);
    pacer.drawn(now);
    EXPECT_TRUE(pacer.flooding());
    // Quiet for longer than a frame: the next output draws at once, at every vsync again.
    now += TerminalFramePacer::kSlowestNs + TerminalFramePacer::kVsyncNs + 1;
    pacer.drawn(now);
    EXPECT_FALSE(pacer.flooding());
    EXPECT_EQ(pacer.interval(), TerminalFramePacer::kVsyncNs);
}

TEST(TerminalView, OutputWaitsForTheWindowsFrameInFlight)
{
    // A pane built straight into a shown window (as every pane is) follows that window's
    // frames: it learns what they cost, and output never asks for the next frame while the
    // last one is still being drawn or handed to the display, which would hold the GUI thread
    // in the sync until then.
    Harness h(120, 40);
    struct InFlight : QObject {
        std::atomic<bool> drawing{false};
        int requestsWhileDrawing = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::UpdateRequest && drawing.load())
                ++requestsWhileDrawing;
            return false;
        }
    } inFlight;
    QObject::connect(&h.window, &QQuickWindow::afterSynchronizing, &inFlight, [&] { inFlight.drawing = true; }, Qt::DirectConnection);
    QObject::connect(&h.window, &QQuickWindow::frameSwapped, &inFlight, [&] { inFlight.drawing = false; }, Qt::DirectConnection);
    h.window.installEventFilter(&inFlight);
    const int before = h.view->framesDrawn();
    for (int i = 0; i < 400; ++i) {
        QByteArray line = "\x1b[38;5;" + QByteArray::number(16 + i % 216) + "m" + QByteArray(100, char('a' + i % 26)) + "\r\n";
        h.view->terminal()->feed(line);
        QCoreApplication::processEvents();
    }
    h.grab();
    h.window.removeEventFilter(&inFlight);
    EXPECT_GT(h.view->framesDrawn(), before);
    EXPECT_GT(h.view->framePacer().cost(), 0);
    EXPECT_EQ(inFlight.requestsWhileDrawing, 0);
}

TEST(TerminalView, TheCaretTakesTheShapeAndBlinkingProgramsSet)
{
    Harness h(30, 4);
    LocalProcessTerminal& t = *h.view->terminal();
    const QRgb caret = h.view->palette().colors().caret.rgb();
    auto caretShare = [&] {
        const TerminalScreen& s = t.screen();
        const QList<QRgb> c = h.coloursIn(h.grab(), s.cursorRow(), s.cursorColumn(), s.cursorColumn() + 1);
        return double(std::count_if(c.begin(), c.end(), [&](QRgb p) { return near(p, caret, 20); })) / double(c.size());
    };
    t.feed(QByteArray("$ "));
    EXPECT_GT(caretShare(), 0.9) << "a steady block by default";
    t.feed(QByteArray("\x1b[6 q"));
    const double bar = caretShare();
    EXPECT_GT(bar, 0.05);
    EXPECT_LT(bar, 0.4) << "a bar";
    t.feed(QByteArray("\x1b[4 q"));
    const double underline = caretShare();
    EXPECT_GT(underline, 0.03);
    EXPECT_LT(underline, 0.3) << "an underline";
    h.grab().save(screenshotDir() + "/caret-underline.png");

    // A blinking bar goes dark and comes back; typing lights it at once.
    t.feed(QByteArray("\x1b[5 q"));
    EXPECT_TRUE(h.view->caretShown());
    ASSERT_TRUE(waitFor([&] { return !h.view->caretShown(); }, 3000));
    EXPECT_EQ(caretShare(), 0.0);
    ASSERT_TRUE(waitFor([&] { return h.view->caretShown(); }, 3000));
    EXPECT_GT(caretShare(), 0.05);
    ASSERT_TRUE(waitFor([&] { return !h.view->caretShown(); }, 3000));
    t.feed(QByteArray("x"));
    EXPECT_TRUE(h.view->caretShown());

    // The application at rest (a flash time of 0) leaves even a hidden phase of the caret
    // shown, and steady for three blinks' time; the flash time given back, it blinks again.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    const auto giveBack = qScopeGuard([&] { hints->setCursorFlashTime(flash); });
    ASSERT_TRUE(waitFor([&] { return !h.view->caretShown(); }, 3000));
    hints->setCursorFlashTime(0);
    EXPECT_TRUE(h.view->caretShown());
    EXPECT_FALSE(waitFor([&] { return !h.view->caretShown(); }, 3 * flash / 2 + 100)) << "blinked at rest";
    EXPECT_GT(caretShare(), 0.05);
    hints->setCursorFlashTime(flash);
    EXPECT_TRUE(waitFor([&] { return !h.view->caretShown(); }, 3000));
}

TEST(TerminalView, MotionWithoutButtonsAndTouchpadScrollingReachTheProgram)
{
    Harness h(40, 6);
    // cat -v shows the reports the terminal sends as text.
    ASSERT_TRUE(h.view->startProcess("/bin/sh", {"-c", "stty raw -echo; exec cat -v"}, environment()));
    LocalProcessTerminal& t = *h.view->terminal();
    QTest::qWait(200);
    t.feed(QByteArray("\x1b[?1003h\x1b[?1006h"));
    QTest::mouseMove(&h.window, h.pointAt(4.5, 2.5));
    QTest::mouseMove(&h.window, h.pointAt(7.5, 2.5));
    ASSERT_TRUE(waitFor([&] { return t.screen().lineText(0).contains("[<35;8;3M"); })) << dump(t.screen());
    EXPECT_TRUE(t.screen().lineText(0).contains("[<35;5;3M"));

    // Fractions of a notch add up to one wheel step, reported once.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(QPointF(10, 10), h.window.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 30), Qt::NoButton,
            Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(h.view, &wheel);
    }
    ASSERT_TRUE(waitFor([&] { return t.screen().lineText(0).contains("[<64;"); })) << dump(t.screen());
    EXPECT_EQ(t.screen().lineText(0).count("[<64;"), 1);
}

TEST(TerminalView, TouchpadScrollingMovesThroughTheHistory)
{
    Harness h(30, 5);
    for (int i = 0; i < 40; ++i)
        h.view->terminal()->feed(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    for (int i = 0; i < 8; ++i) {
        QWheelEvent wheel(QPointF(10, 10), h.window.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 40), Qt::NoButton,
            Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(h.view, &wheel);
    }
    EXPECT_EQ(h.view->scrollOffset(), 6) << "320 eighths of a degree are two steps of three lines";
}

TEST(TerminalFontMetrics, TheDefaultSizeIsInInterfacePoints)
{
    EXPECT_DOUBLE_EQ(TerminalFontMetrics::defaultFont(13).pointSizeF(), fontPointSize(13));
}

TEST(TerminalView, RedrawsOnlyChangedRowsAndAllAfterAScroll)
{
    Harness h(40, 10);
    LocalProcessTerminal& t = *h.view->terminal();
    t.feed(QByteArray("one\r\ntwo\r\nthree\x1b[2;1H"));
    h.grab();
    t.feed(QByteArray("changed"));
    h.grab();
    EXPECT_EQ(h.view->lastFrameRowsBuilt(), 1) << "only the changed row, which holds the caret";
    t.feed(QByteArray("\x1b[10;1H\n"));
    h.grab();
    EXPECT_EQ(h.view->lastFrameRowsBuilt(), 10);
}

TEST(TerminalView, DragSelectsAndTheClipboardGetsTheText)
{
    Harness h(40, 6);
    LocalProcessTerminal& t = *h.view->terminal();
    t.feed(QByteArray("alpha beta gamma\r\nsecond line"));
    h.grab();
    auto at = [&](int col, int row) { return h.pointAt(col + 0.5, row + 0.5); };
    QTest::mousePress(&h.window, Qt::LeftButton, {}, at(6, 0));
    QTest::mouseMove(&h.window, at(5, 1));
    QTest::mouseRelease(&h.window, Qt::LeftButton, {}, at(5, 1));
    EXPECT_EQ(h.view->selectedText(), "beta gamma\nsecond");
    QTest::keyClick(&h.window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta gamma\nsecond");

    // A double click takes the word under the pointer.
    QTest::mouseDClick(&h.window, Qt::LeftButton, {}, at(13, 0));
    EXPECT_EQ(h.view->selectedText(), "gamma");
}

// The X selection conventions, checked against a second X client (xclip) that reads and
// writes the selections as any other program on the desktop would.
class TerminalViewSelections : public ::testing::Test {
protected:
    void SetUp() override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            GTEST_SKIP() << "this platform has no primary selection";
        m_xclip = QStandardPaths::findExecutable("xclip");
        if (m_xclip.isEmpty())
            GTEST_SKIP() << "xclip is not installed (scripts/setup.sh installs it)";
    }

    void TearDown() override
    {
        for (QProcess* owner : m_owners) {
            owner->kill();
            owner->waitForFinished(2000);
            delete owner;
        }
    }

    // What another client reads from a selection ("primary" or "clipboard"); our own event
    // loop keeps running meanwhile, since this process may be the one that has to answer.
    QString read(const char* selection)
    {
        QProcess reader;
        reader.start(m_xclip, {"-o", "-selection", selection});
        waitFor([&] { return reader.state() == QProcess::NotRunning; }, 5000);
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    // Another client takes a selection and holds it until the test ends.
    void own(const char* selection, const QByteArray& text)
    {
        auto* owner = new QProcess;
        m_owners << owner;
        owner->start(m_xclip, {"-quiet", "-i", "-selection", selection});
        owner->write(text);
        owner->closeWriteChannel();
        ASSERT_TRUE(waitFor([&] { return read(selection) == QString::fromUtf8(text); }, 5000));
    }

    QString m_xclip;
    QList<QProcess*> m_owners;
};

QPoint cellCentre(const TerminalView& view, int column, int row)
{
    const TerminalFontMetrics& m = view.fontMetrics();
    return (view.gridOrigin() + QPointF((column + 0.5) * m.cellWidth(), (row + 0.5) * m.cellHeight())).toPoint();
}

TEST_F(TerminalViewSelections, EverySelectionBecomesThePrimarySelectionAndNeverTheClipboard)
{
    Harness h(40, 6);
    h.view->terminal()->feed(QByteArray("alpha beta gamma\r\nsecond line"));
    h.grab();
    const auto at = [&](int column, int row) { return cellCentre(*h.view, column, row); };
    own("clipboard", "on the clipboard before");

    const struct {
        const char* name;
        std::function<void()> select;
        QString expected;
    } cases[] = {
        {"drag",
         [&] {
             QTest::mousePress(&h.window, Qt::LeftButton, {}, at(6, 0));
             QTest::mouseMove(&h.window, at(5, 1));
             QTest::mouseRelease(&h.window, Qt::LeftButton, {}, at(5, 1));
         },
         "beta gamma\nsecond"},
        {"word", [&] { QTest::mouseDClick(&h.window, Qt::LeftButton, {}, at(13, 0)); }, "gamma"},
        {"extended with shift",
         [&] { QTest::mouseClick(&h.window, Qt::LeftButton, Qt::ShiftModifier, at(2, 1)); }, "gamma\nsecond"},
        {"line",
         [&] {
             QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
             QTest::mouseClick(&h.window, Qt::LeftButton, {}, at(3, 1));
             QTest::mouseClick(&h.window, Qt::LeftButton, {}, at(3, 1));
             QTest::mouseClick(&h.window, Qt::LeftButton, {}, at(3, 1));
         },
         "second line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        EXPECT_EQ(h.view->selectedText(), c.expected);
        EXPECT_EQ(read("primary"), c.expected);
        EXPECT_EQ(read("clipboard"), "on the clipboard before");
    }

    // Giving up the selection in the pane leaves the primary selection to whoever pastes it.
    h.view->clearSelection();
    EXPECT_EQ(read("primary"), "second line");
}

TEST_F(TerminalViewSelections, MiddleClickAndShiftInsertPasteThePrimarySelection)
{
    Harness h(100, 8);
    // cat -v shows what arrives as typed, with the paste brackets the program turned on.
    ASSERT_TRUE(h.view->startProcess("/bin/sh",
        {"-c", "stty -icanon -echo; printf '\\033[?2004hready\\n'; exec cat -v"}, environment()));
    const TerminalScreen& s = h.view->terminal()->screen();
    ASSERT_TRUE(waitFor([&] { return s.lineText(0) == "ready"; })) << dump(s);
    // A selection with an escape in it is filtered as a clipboard paste is: no closing bracket
    // of its own can end the paste early.
    own("primary", "from primary\x1b[201~tail\x01");
    own("clipboard", "from the clipboard");

    QTest::mouseClick(&h.window, Qt::MiddleButton, {}, cellCentre(*h.view, 5, 5));
    const QString pasted = "^[[200~from primary[201~tail^A^[[201~";
    EXPECT_TRUE(waitFor([&] { return s.lineText(s.cursorRow()).contains(pasted); })) << dump(s);

    QTest::keyClick(&h.window, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return s.lineText(s.cursorRow()).contains(pasted + pasted); })) << dump(s);
    EXPECT_FALSE(s.lineText(s.cursorRow()).contains("from the clipboard"));
}

TEST_F(TerminalViewSelections, WhileTheProgramReadsTheMouseOnlyShiftMiddleClickPastes)
{
    Harness h(60, 8);
    ASSERT_TRUE(h.view->startProcess("/bin/sh",
        {"-c", "stty -icanon -echo; printf '\\033[?1000h'; printf 'ready\\n'; cat -v"}, environment()));
    const TerminalScreen& s = h.view->terminal()->screen();
    ASSERT_TRUE(waitFor([&] { return s.lineText(0) == "ready" && s.mouseMode() != TerminalScreen::MouseMode::None; }))
        << dump(s);
    own("primary", "from primary");

    // The program gets the click as a button report (ESC [ M, shown by cat -v as ^[[M).
    QTest::mouseClick(&h.window, Qt::MiddleButton, {}, cellCentre(*h.view, 5, 5));
    EXPECT_TRUE(waitFor([&] { return s.lineText(1).contains("^[[M"); })) << dump(s);
    EXPECT_FALSE(s.lineText(1).contains("from primary"));

    QTest::mouseClick(&h.window, Qt::MiddleButton, Qt::ShiftModifier, cellCentre(*h.view, 5, 5));
    EXPECT_TRUE(waitFor([&] { return s.lineText(1).contains("from primary"); })) << dump(s);
}

// Where the platform has no primary selection (offscreen here) a selection and a middle click
// change nothing and fail nowhere.
TEST(TerminalViewWithoutPrimarySelection, SelectingAndMiddleClickingChangeNothing)
{
    if (QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "this platform has a primary selection";
    Harness h(40, 6);
    LocalProcessTerminal& t = *h.view->terminal();
    t.feed(QByteArray("alpha beta"));
    h.grab();
    QGuiApplication::clipboard()->setText("kept");
    QTest::mouseDClick(&h.window, Qt::LeftButton, {}, cellCentre(*h.view, 1, 0));
    EXPECT_EQ(h.view->selectedText(), "alpha");
    QTest::mouseClick(&h.window, Qt::MiddleButton, {}, cellCentre(*h.view, 5, 3));
    QTest::keyClick(&h.window, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_EQ(t.screen().lineText(0), "alpha beta") << "nothing was pasted";
}

TEST(TerminalView, WheelScrollsTheHistoryAndOutputKeepsThePlace)
{
    Harness h(30, 5);
    LocalProcessTerminal& t = *h.view->terminal();
    for (int i = 0; i < 40; ++i)
        t.feed(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    h.grab();
    QWheelEvent wheel(QPointF(10, 10), h.window.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.view, &wheel);
    EXPECT_EQ(h.view->scrollOffset(), 6);
    t.feed(QByteArray("more\r\nand more\r\n"));
    EXPECT_EQ(h.view->scrollOffset(), 8) << "the lines in view stay in view";
    // Typing returns to the live screen.
    QTest::keyClick(&h.window, Qt::Key_A);
    EXPECT_EQ(h.view->scrollOffset(), 0);
}

} // namespace

namespace {

TEST(TerminalPalette, ResolvesCellColoursFromTheChrome)
{
    TerminalPalette palette;
    const TerminalChrome& dark = TerminalChrome::dark();
    auto rgb = [](const RGB8& c) { return qRgb(c.r, c.g, c.b); };
    EXPECT_EQ(palette.background(), rgb(dark.background));

    TerminalCell cell{'x', TerminalColor::indexed(4), TerminalColor::kDefault};
    EXPECT_EQ(palette.cellForeground(cell, false), rgb(dark.ansi[4]));
    cell.code |= TerminalCell::Bold;
    EXPECT_EQ(palette.cellForeground(cell, false), rgb(dark.ansi[12])) << "bold takes the bright colour";
    cell.code |= TerminalCell::Inverse;
    EXPECT_EQ(palette.cellForeground(cell, false), rgb(dark.background));
    EXPECT_EQ(palette.cellBackground(cell, false), rgb(dark.ansi[4]));
    EXPECT_EQ(palette.cellBackground(TerminalCell{'x', 0, TerminalColor::rgb(1, 2, 3)}, false), qRgb(1, 2, 3));
    EXPECT_EQ(palette.cellBackground(TerminalCell{}, true), rgb(dark.foreground)) << "reverse screen";
    EXPECT_EQ(palette.indexed(196), qRgb(255, 0, 0)) << "xterm's cube unless derived";
    EXPECT_EQ(palette.indexed(244), qRgb(128, 128, 128));
}

TEST(TerminalPalette, DerivedCubeRunsBetweenTheThemeColours)
{
    const TerminalChrome& light = TerminalChrome::light();
    TerminalPalette palette;
    palette.setColors(TerminalColors::fromChrome(light), true);
    auto close = [](QRgb a, RGB8 b) {
        return std::abs(qRed(a) - b.r) <= 2 && std::abs(qGreen(a) - b.g) <= 2 && std::abs(qBlue(a) - b.b) <= 2;
    };
    EXPECT_TRUE(close(palette.indexed(16), light.background)) << "cube origin is the background";
    EXPECT_TRUE(close(palette.indexed(231), light.foreground)) << "far corner is the foreground";
    EXPECT_TRUE(close(palette.indexed(196), light.ansi[1])) << "pure red corner is the theme's red";
    EXPECT_TRUE(close(palette.indexed(21), light.ansi[4])) << "pure blue corner is the theme's blue";
    // The grey ramp darkens steadily from the light background towards the dark foreground.
    for (int i = 233; i < 256; ++i)
        EXPECT_LT(qGray(palette.indexed(i)), qGray(palette.indexed(i - 1)));
}

TEST(TerminalView, AppliesTheChromeOfTheAppearance)
{
    Harness h(30, 4);
    h.view->applyChrome(TerminalChrome::light());
    const QImage shot = h.grab();
    const RGB8 bg = TerminalChrome::light().background;
    EXPECT_EQ(shot.pixel(shot.width() - 2, shot.height() - 2) & 0xffffff, qRgb(bg.r, bg.g, bg.b) & 0xffffff);
}

} // namespace
