// Random program output fed to the screen model in chunks, with resizes between them, and the
// same output fed whole, in pieces, and through a pipe to a parse thread (as a terminal's
// child output is, read while this thread reads the screen under its lock), which must all
// end the same. The chunks also go to a screen that hands every byte to libvterm, without the
// shortcut for plain text: cell for cell, the two must agree. Meanwhile frames copy the rows that changed, as a view does: the copy must end
// equal to the screen, or some change was never marked.
// Input layout: a stream of records; a record starting with 0xff is a resize (two bytes follow),
// any other first byte b is a chunk of (b & 0x7f) + 1 bytes of output.
#include "terminal/TerminalParseThread.h"
#include "terminal/TerminalReader.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalScreenSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct Sink : qv::TerminalScreenObserver {
    std::string written;
    std::vector<QString> titles;
    std::vector<QString> directories;
    void screenOutput(const char* bytes, size_t length) override { written.append(bytes, length); }
    void screenTitleChanged(const QString& title) override { titles.push_back(title); }
    void screenDirectoryChanged(const QString& path) override { directories.push_back(path); }
};

void check(const qv::TerminalScreen& s)
{
    if (s.cursorRow() < 0 || s.cursorRow() >= s.rows() || s.cursorColumn() < 0 || s.cursorColumn() >= s.columns())
        abort();
}

std::vector<QString> everyLine(const qv::TerminalScreen& s)
{
    qv::TerminalScreen::Lock lock(s);
    std::vector<QString> lines;
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        lines.push_back(s.lineText(r));
    return lines;
}
// A frame's copy of the screen, taken as a view takes it after every change it was told of,
// must show exactly what the screen holds.
void checkSnapshot(qv::TerminalScreen& s, qv::TerminalScreenSnapshot& shot)
{
    qv::TerminalScreen::Lock lock(s);
    shot.take(s, 0, false);
    shot.clearDamage();
    if (shot.columns() != s.columns() || shot.rows() != s.rows() || shot.cursorRow() != s.cursorRow()
        || shot.cursorColumn() != s.cursorColumn())
        abort();
    for (int r = 0; r < s.rows(); ++r) {
        if (std::memcmp(shot.line(r), s.grid().line(r), sizeof(qv::TerminalCell) * size_t(s.columns())) != 0)
            abort();
        for (int c = 0; c < s.columns(); ++c) {
            const qv::TerminalGrid::Marks* a = shot.marksAt(r, c);
            const qv::TerminalGrid::Marks* b = s.grid().line(r)[c].has(qv::TerminalCell::Marks) ? s.grid().marksAt(r, c) : nullptr;
            if (bool(a) != bool(b) || (a && a->chars != b->chars))
                abort();
        }
    }
}

// Writes the stream to a pipe in its pieces while a parse thread feeds `screen` from it, reading
// the screen meanwhile; returns once every byte was parsed.
void feedThroughParseThread(qv::TerminalScreen& screen, const std::string& stream, const std::vector<size_t>& cuts)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        abort();
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    qv::TerminalParseThread parser([&](const char* b, size_t n) { screen.feedShared(b, n); }, [] {});
    auto reader = std::make_shared<qv::TerminalReader>(fds[0], [&] { parser.wake(); });
    parser.attach(reader);
    qv::TerminalScreenSnapshot frames;
    size_t from = 0;
    for (size_t cut : cuts) {
        {
            qv::TerminalScreen::Lock lock(screen);
            frames.take(screen, 0, false);
            frames.clearDamage();
        }
        for (size_t at = from; at < cut;) {
            const ssize_t n = ::write(fds[1], stream.data() + at, cut - at);
            if (n <= 0)
                abort();
            at += size_t(n);
        }
        from = cut;
        check(screen);
        (void)everyLine(screen);
        (void)screen.glance(); // as the GUI side reads it, beside the parser and without the lock
    }
    if (from < stream.size() && ::write(fds[1], stream.data() + from, stream.size() - from) != ssize_t(stream.size() - from))
        abort();
    ::close(fds[1]);
    while (!reader->finished() || !parser.idle())
        std::this_thread::yield();
    parser.detach(reader.get());
    reader->stop();
    ::close(fds[0]);
    checkSnapshot(screen, frames);
}

// Every cell, mark and scrollback line, the cursor and the modes.
void checkSame(const qv::TerminalScreen& a, const qv::TerminalScreen& b)
{
    qv::TerminalScreen::Lock lockA(a);
    qv::TerminalScreen::Lock lockB(b);
    const qv::TerminalGrid& ga = a.grid();
    const qv::TerminalGrid& gb = b.grid();
    if (ga.columns() != gb.columns() || ga.rows() != gb.rows() || ga.scrollbackCount() != gb.scrollbackCount()
        || a.cursorRow() != b.cursorRow() || a.cursorColumn() != b.cursorColumn()
        || a.isAlternateScreen() != b.isAlternateScreen() || a.cursorVisible() != b.cursorVisible()
        || a.mouseMode() != b.mouseMode() || a.title() != b.title())
        abort();
    for (int r = -ga.scrollbackCount(); r < ga.rows(); ++r) {
        if (std::memcmp(ga.line(r), gb.line(r), sizeof(qv::TerminalCell) * size_t(ga.columns())) != 0)
            abort();
        for (int c = 0; c < ga.columns(); ++c) {
            if (!ga.line(r)[c].has(qv::TerminalCell::Marks))
                continue;
            const qv::TerminalGrid::Marks* ma = ga.marksAt(r, c);
            const qv::TerminalGrid::Marks* mb = gb.marksAt(r, c);
            if (bool(ma) != bool(mb) || (ma && ma->chars != mb->chars))
                abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sink sink, referenceSink;
    qv::TerminalScreen screen(80, 24, 200, &sink);
    qv::TerminalScreen reference(80, 24, 200, &referenceSink);
    reference.setTextShortcut(false);
    // The same output as one stream, the resizes turned into a program's resize requests, and
    // the places where the chunks were cut.
    std::string stream;
    std::vector<size_t> cuts;
    qv::TerminalScreenSnapshot frames;
    size_t i = 0;
    while (i < size) {
        const uint8_t head = data[i++];
        if (head == 0xff) {
            if (i + 2 > size)
                break;
            screen.resize(int(data[i]) % 260, int(data[i + 1]) % 90);
            reference.resize(int(data[i]) % 260, int(data[i + 1]) % 90);
            stream += "\x1b[8;" + std::to_string(int(data[i]) * 3) + ";" + std::to_string(int(data[i + 1]) * 5) + "t";
            i += 2;
        } else {
            const size_t n = std::min(size - i, size_t(head & 0x7f) + 1);
            screen.feed(reinterpret_cast<const char*>(data + i), n);
            reference.feed(reinterpret_cast<const char*>(data + i), n);
            stream.append(reinterpret_cast<const char*>(data + i), n);
            cuts.push_back(stream.size());
            i += n;
        }
        check(screen);
        checkSnapshot(screen, frames);
    }
    checkSame(screen, reference);
    if (sink.written != referenceSink.written || sink.titles != referenceSink.titles
        || sink.directories != referenceSink.directories)
        abort();
    // Reading every line walks the wide and combining bookkeeping.
    for (int r = -screen.grid().scrollbackCount(); r < screen.rows(); ++r)
        (void)screen.lineText(r);

    // libvterm 0.1 decodes malformed UTF-8 differently depending on where writes end; the
    // comparison is about sequences and strings, so it runs on well-formed text.
    stream = QString::fromUtf8(stream.data(), qsizetype(stream.size())).toStdString();
    for (size_t& cut : cuts)
        cut = std::min(cut, stream.size());

    Sink wholeSink, piecesSink, threadedSink;
    qv::TerminalScreen whole(80, 24, 200, &wholeSink);
    qv::TerminalScreen pieces(80, 24, 200, &piecesSink);
    qv::TerminalScreen threaded(80, 24, 200, &threadedSink);
    feedThroughParseThread(threaded, stream, cuts);
    whole.feed(stream.data(), stream.size());
    size_t from = 0;
    for (size_t cut : cuts) {
        pieces.feed(stream.data() + from, cut - from);
        from = cut;
    }
    pieces.feed(stream.data() + from, stream.size() - from);
    if (whole.columns() != 80 || whole.rows() != 24 || pieces.columns() != 80 || pieces.rows() != 24)
        abort(); // a program cannot resize the terminal
    if (everyLine(whole) != everyLine(pieces) || whole.title() != pieces.title()
        || wholeSink.titles != piecesSink.titles || wholeSink.directories != piecesSink.directories
        || wholeSink.written != piecesSink.written || whole.cursorRow() != pieces.cursorRow()
        || whole.cursorColumn() != pieces.cursorColumn())
        abort();
    if (everyLine(whole) != everyLine(threaded) || whole.title() != threaded.title()
        || wholeSink.titles != threadedSink.titles || wholeSink.directories != threadedSink.directories
        || wholeSink.written != threadedSink.written || whole.cursorRow() != threaded.cursorRow()
        || whole.cursorColumn() != threaded.cursorColumn())
        abort();
    // What the GUI side reads without the lock ends where the screen does, whichever way it was fed.
    for (const qv::TerminalScreen* s : {&whole, &threaded}) {
        const qv::TerminalScreen::Glance g = s->glance();
        if (g.alternate != s->isAlternateScreen() || g.mouseMode != s->mouseMode() || g.cursorVisible != s->cursorVisible()
            || g.cursorBlinks != s->cursorBlinks() || g.columns != s->columns() || g.rows != s->rows()
            || g.scrollbackCount != s->grid().scrollbackCount() || g.linesScrolled != s->grid().linesScrolled())
            abort();
    }
    return 0;
}
