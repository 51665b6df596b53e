#include "terminal/TerminalScreen.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <vterm.h>

namespace qv {

namespace {
uint32_t packColor(const VTermColor& c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::kDefault;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Where the UTF-8 sequences that libvterm's decoder would still wait on begin, in text that
// began with nothing waiting: `length` when nothing waits, kUnknownUtf8 when a long run of stray
// bytes hides it. A lead byte arriving while another sequence waits ends that one as an error,
// so several can wait in a chain; this finds the first. libvterm reads lead bytes of up to
// six-byte forms, and FE and FF are errors of their own that leave a sequence waiting.
constexpr size_t kUnknownUtf8 = size_t(-1);
constexpr char kReplacement[] = "\xef\xbf\xbd"; // U+FFFD
size_t danglingUtf8(const char* bytes, size_t length)
{
    constexpr size_t kLookBack = 256;
    size_t first = length;
    int continuations = 0;
    for (size_t k = length; k > 0; --k) {
        if (length - k >= kLookBack)
            return kUnknownUtf8;
        const auto c = static_cast<unsigned char>(bytes[k - 1]);
        if ((c & 0xc0) == 0x80) {
            if (++continuations >= 5)
                return first; // more than any lead waits for
            continue;
        }
        if (c >= 0xfe)
            continue;
        if (c < 0xc0)
            return first;
        const int wanted = c < 0xe0 ? 1 : c < 0xf0 ? 2 : c < 0xf8 ? 3 : c < 0xfc ? 4 : 5;
        if (continuations >= wanted)
            return first;
        first = k - 1; // this one waits; look at what came before it
        continuations = 0;
    }
    return first;
}

// The replacements libvterm itself shows for bytes that end up never completed: one for each
// lead byte, and one for each FE or FF.
std::string replacementsFor(const char* bytes, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0xc0)
            out += kReplacement;
    return out;
}

void setFlag(uint32_t& code, uint32_t flag, bool on)
{
    code = on ? (code | flag) : (code & ~flag);
}

// Whether a finished string (ESC, its introducer, its text and BEL or ESC \) is a status
// request (DECRQSS) libvterm 0.1 cannot answer: it formats its refusal with a format that
// reads the request's length as a string pointer, undefined behaviour any program could
// reach. libvterm runs the C0 controls inside a string and leaves them out of its text, so
// they are left out here too and handed back in `controls`, to be run as libvterm would.
bool isUnansweredStatusRequest(std::string_view string, std::string& controls)
{
    size_t at = 1; // past the ESC; intermediates may come before the introducer
    while (at < string.size() && !(string[at] >= 0x30 && string[at] <= 0x7e))
        ++at;
    if (at >= string.size() || string[at] != 'P')
        return false;
    const size_t terminator = string.back() == 0x07 ? 1 : 2;
    std::string request;
    for (const char c : string.substr(at + 1, string.size() - at - 1 - terminator)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            controls += c;
        else
            request += c;
    }
    if (!request.starts_with("$q"))
        return false;
    // The requests libvterm answers itself: rendition, margins, cursor style, protection.
    const std::string_view setting = std::string_view(request).substr(2);
    return setting != "m" && setting != "r" && setting != "s" && setting != " q" && setting != "\"q";
}
} // namespace

struct TerminalScreenCallbacks {
    static TerminalScreen* self(void* user) { return static_cast<TerminalScreen*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        TerminalScreen* s = self(user);
        s->m_lastGlyphWidth = info->width;
        TerminalGrid& g = *s->m_grid;
        // libvterm tells nothing of its wraps, but only a wrap puts the next glyph at the
        // start of the next row with no cursor movement in between.
        if (pos.col == 0 && s->m_wrapRow >= 0 && pos.row == s->m_wrapRow + 1)
            g.setContinuesAbove(pos.row, true);
        g.putGlyph(pos.row, pos.col, info->chars, info->width, s->m_pen);
        // A glyph at the margin (or one short of it, where a wide one no longer fits) may
        // wrap the next; any movement of the cursor but its own step says it did not.
        if (pos.col + info->width >= g.columns() - 1) {
            s->m_wrapRow = pos.row;
            s->m_wrapCursorColumn = std::min(pos.col + info->width, g.columns() - 1);
            if (pos.col + info->width >= g.columns())
                s->m_wrapCursorColumn = pos.col;
        } else {
            s->m_wrapRow = -1;
        }
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos oldpos, int visible, void* user)
    {
        TerminalScreen* s = self(user);
        s->m_grid->damageRow(oldpos.row);
        s->m_grid->damageRow(pos.row);
        if (pos.row != s->m_wrapRow || pos.col != s->m_wrapCursorColumn)
            s->m_wrapRow = -1;
        // libvterm 0.1 can restore a saved cursor that no longer fits (after a reset or a
        // resize); the caret stays on the grid and libvterm is put back after this write.
        const int row = std::clamp(pos.row, 0, s->rows() - 1);
        const int column = std::clamp(pos.col, 0, s->columns() - 1);
        if (row != pos.row || column != pos.col)
            s->m_cursorOutOfRange = true;
        s->m_cursorRow = row;
        s->m_cursorColumn = column;
        s->m_cursorVisible = visible != 0;
        return 1;
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        TerminalScreen* s = self(user);
        TerminalGrid& g = *s->m_grid;
        // A wrap pending on a row that scrolls up stays pending on it.
        if (s->m_wrapRow >= rect.start_row && s->m_wrapRow < rect.end_row && rightward == 0 && rect.start_col == 0
            && rect.end_col == g.columns()) {
            s->m_wrapRow -= downward;
            if (s->m_wrapRow < rect.start_row || s->m_wrapRow >= rect.end_row)
                s->m_wrapRow = -1;
        }
        // The common case, a whole-screen scroll up, turns the ring; everything else falls
        // back to libvterm's move-and-erase through the callbacks below.
        if (downward > 0 && rightward == 0 && rect.start_row == 0 && rect.end_row == g.rows()
            && rect.start_col == 0 && rect.end_col == g.columns()) {
            g.scrollUp(downward, s->blank());
            return 1;
        }
        return 0;
    }

    static int moverect(VTermRect dest, VTermRect src, void* user)
    {
        TerminalScreen* s = self(user);
        s->m_grid->moveRect(dest.start_row, dest.start_col, src.start_row, src.start_col,
            src.end_row - src.start_row, src.end_col - src.start_col);
        return 1;
    }

    static int erase(VTermRect rect, int /*selective*/, void* user)
    {
        TerminalScreen* s = self(user);
        const TerminalCell blank = s->blank();
        TerminalGrid& g = *s->m_grid;
        if (rect.start_col == 0 && rect.end_col >= g.columns()) {
            g.fillRows(rect.start_row, rect.end_row, blank);
            return 1;
        }
        for (int r = rect.start_row; r < rect.end_row; ++r)
            g.fill(r, rect.start_col, rect.end_col, blank);
        return 1;
    }

    static int initpen(void* user)
    {
        self(user)->m_pen = TerminalCell{};
        return 1;
    }

    static int setpenattr(VTermAttr attr, VTermValue* val, void* user)
    {
        TerminalCell& pen = self(user)->m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD: setFlag(pen.code, TerminalCell::Bold, val->boolean); break;
        case VTERM_ATTR_ITALIC: setFlag(pen.code, TerminalCell::Italic, val->boolean); break;
        case VTERM_ATTR_BLINK: setFlag(pen.code, TerminalCell::Blink, val->boolean); break;
        case VTERM_ATTR_REVERSE: setFlag(pen.code, TerminalCell::Inverse, val->boolean); break;
        case VTERM_ATTR_STRIKE: setFlag(pen.code, TerminalCell::Strike, val->boolean); break;
        case VTERM_ATTR_UNDERLINE:
            pen.code = (pen.code & ~uint32_t(TerminalCell::UnderlineMask))
                | (uint32_t(std::clamp(val->number, 0, 3)) << TerminalCell::UnderlineShift);
            break;
        case VTERM_ATTR_FOREGROUND: pen.fg = packColor(val->color, true); break;
        case VTERM_ATTR_BACKGROUND: pen.bg = packColor(val->color, false); break;
        default: break;
        }
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue* val, void* user)
    {
        TerminalScreen* s = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            s->m_cursorVisible = val->boolean;
            s->m_grid->damageRow(s->m_cursorRow);
            break;
        case VTERM_PROP_CURSORBLINK:
            s->m_cursorBlink = val->boolean;
            s->m_grid->damageRow(s->m_cursorRow);
            break;
        case VTERM_PROP_CURSORSHAPE:
            s->m_cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalScreen::CursorShape::Underline
                : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT               ? TerminalScreen::CursorShape::Bar
                                                                               : TerminalScreen::CursorShape::Block;
            s->m_grid->damageRow(s->m_cursorRow);
            break;
        case VTERM_PROP_MOUSE:
            s->m_mouseMode = static_cast<TerminalScreen::MouseMode>(std::clamp(val->number, 0, 3));
            break;
        case VTERM_PROP_REVERSE:
            s->m_reverse = val->boolean;
            s->m_grid->damageAll();
            break;
        case VTERM_PROP_ALTSCREEN: {
            const bool alternate = val->boolean;
            if (alternate == s->isAlternateScreen())
                break;
            if (alternate)
                s->m_primaryCursorRow = s->m_cursorRow;
            s->m_grid = alternate ? &s->m_alternate : &s->m_primary;
            s->m_wrapRow = -1;
            s->m_grid->damageAll();
            break;
        }
        case VTERM_PROP_TITLE: {
            QString title = QString::fromUtf8(val->string ? val->string : "");
            title.truncate(TerminalScreen::kMaxTitleLength);
            if (title != s->m_title) {
                s->m_title = title;
                if (s->m_observer)
                    s->m_observer->screenTitleChanged(title);
            }
            break;
        }
        default: break;
        }
        return 1;
    }

    static int bell(void* user)
    {
        if (TerminalScreen* s = self(user); s->m_observer)
            s->m_observer->screenBell();
        return 1;
    }

    static int resize(int rows, int cols, VTermPos* delta, void* user)
    {
        TerminalScreen* s = self(user);
        s->m_wrapRow = -1;
        int shift = 0;
        if (s->isAlternateScreen()) {
            s->m_alternate.resize(cols, rows, 0, &shift);
            s->m_primary.resize(cols, rows, s->m_primaryCursorRow, nullptr);
        } else {
            s->m_primary.resize(cols, rows, s->m_cursorRow, &shift);
            s->m_alternate.resize(cols, rows, 0, nullptr);
        }
        delta->row += shift;
        return 1;
    }

    static void output(const char* bytes, size_t length, void* user)
    {
        if (TerminalScreen* s = self(user); s->m_observer)
            s->m_observer->screenOutput(bytes, length);
    }

    // Sequences the state layer leaves to us. Everything is dropped on purpose: title and font
    // reports, clipboard reads and colour queries would let a program put text of its choosing
    // into the input stream, and the size of a pane is the user's, so a program's request for
    // another window size (CSI 8 ; rows ; columns t) changes nothing.
    static int csi(const char*, const long[], int, const char*, char, void*) { return 1; }

    static int osc(const char* command, size_t length, void* user)
    {
        self(user)->handleOsc(command, length);
        return 1;
    }

    static int dcs(const char*, size_t, void*) { return 1; }
};

namespace {
const VTermStateCallbacks kStateCallbacks = {
    TerminalScreenCallbacks::putglyph,
    TerminalScreenCallbacks::movecursor,
    TerminalScreenCallbacks::scrollrect,
    TerminalScreenCallbacks::moverect,
    TerminalScreenCallbacks::erase,
    TerminalScreenCallbacks::initpen,
    TerminalScreenCallbacks::setpenattr,
    TerminalScreenCallbacks::settermprop,
    TerminalScreenCallbacks::bell,
    TerminalScreenCallbacks::resize,
    nullptr,
};

const VTermParserCallbacks kFallbacks = {
    nullptr,
    nullptr,
    nullptr,
    TerminalScreenCallbacks::csi,
    TerminalScreenCallbacks::osc,
    TerminalScreenCallbacks::dcs,
    nullptr,
};
} // namespace

TerminalScreen::TerminalScreen(int columns, int rows, int scrollbackLines, TerminalScreenObserver* observer)
    : m_observer(observer),
      m_primary(std::clamp(columns, kMinColumns, kMaxColumns), std::clamp(rows, kMinRows, kMaxRows),
          std::clamp(scrollbackLines, 0, kMaxScrollback)),
      m_alternate(m_primary.columns(), m_primary.rows(), 0)
{
    m_vt = vterm_new(m_primary.rows(), m_primary.columns());
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, TerminalScreenCallbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    vterm_state_set_callbacks(m_state, &kStateCallbacks, this);
    vterm_state_set_unrecognised_fallbacks(m_state, &kFallbacks, this);
    vterm_state_reset(m_state, 1);
    publish();
}

// Bits of the packed word: columns (10), rows (9), scrollback lines (17), mouse mode (2),
// then the three flags.
namespace {
constexpr int kGlanceRowsShift = 10;
constexpr int kGlanceScrollbackShift = 19;
constexpr int kGlanceMouseShift = 36;
constexpr int kGlanceAlternateBit = 38;
constexpr int kGlanceCursorVisibleBit = 39;
constexpr int kGlanceCursorBlinksBit = 40;
static_assert(TerminalScreen::kMaxColumns < (1 << 10) && TerminalScreen::kMaxRows < (1 << 9)
    && TerminalScreen::kMaxScrollback < (1 << 17));
} // namespace

void TerminalScreen::publish() const
{
    const uint64_t word = uint64_t(m_grid->columns()) | uint64_t(m_grid->rows()) << kGlanceRowsShift
        | uint64_t(m_grid->scrollbackCount()) << kGlanceScrollbackShift | uint64_t(m_mouseMode) << kGlanceMouseShift
        | uint64_t(isAlternateScreen()) << kGlanceAlternateBit | uint64_t(m_cursorVisible) << kGlanceCursorVisibleBit
        | uint64_t(m_cursorBlink) << kGlanceCursorBlinksBit;
    m_glanceLinesScrolled.store(m_grid->linesScrolled(), std::memory_order_relaxed);
    m_glanceState.store(word, std::memory_order_release);
}

TerminalScreen::Glance TerminalScreen::glance() const
{
    const uint64_t word = m_glanceState.load(std::memory_order_acquire);
    Glance g;
    g.columns = int(word & ((1u << kGlanceRowsShift) - 1));
    g.rows = int((word >> kGlanceRowsShift) & ((1u << 9) - 1));
    g.scrollbackCount = int((word >> kGlanceScrollbackShift) & ((1u << 17) - 1));
    g.mouseMode = static_cast<MouseMode>((word >> kGlanceMouseShift) & 3);
    g.alternate = (word >> kGlanceAlternateBit) & 1;
    g.cursorVisible = (word >> kGlanceCursorVisibleBit) & 1;
    g.cursorBlinks = (word >> kGlanceCursorBlinksBit) & 1;
    g.linesScrolled = m_glanceLinesScrolled.load(std::memory_order_relaxed);
    return g;
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vt);
}

void TerminalScreen::feed(const char* bytes, size_t length)
{
    Lock lock(*this);
    feedUnlocked(bytes, length);
}

TerminalScreen::TryLock::TryLock(const TerminalScreen& screen, int64_t waitNs) : m_screen(screen)
{
    if (m_screen.m_mutex.try_lock()) {
        m_owns = true;
        return;
    }
    m_screen.m_priorityWaiters.fetch_add(1, std::memory_order_acq_rel);
    if (waitNs < 0) {
        m_screen.m_mutex.lock();
        m_owns = true;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(waitNs);
        while (!(m_owns = m_screen.m_mutex.try_lock()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    m_screen.m_priorityWaiters.fetch_sub(1, std::memory_order_acq_rel);
}

void TerminalScreen::feedShared(const char* bytes, size_t length)
{
    while (length > 0) {
        const size_t n = std::min(length, kSharedSlice);
        // A std::mutex hands itself back to the thread that just let it go before a waiter
        // wakes; without stepping aside here a flood would keep the GUI side out for as long
        // as it lasts.
        while (m_priorityWaiters.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
        {
            std::lock_guard lock(m_mutex);
            feedUnlocked(bytes, n);
        }
        bytes += n;
        length -= n;
    }
}

void TerminalScreen::feedUnlocked(const char* bytes, size_t length)
{
    // libvterm decodes a run of text into a stack buffer sized by the run: slices keep a
    // huge feed from overflowing the stack.
    constexpr size_t kSlice = 64 * 1024;
    while (length > 0) {
        const size_t n = std::min(length, kSlice);
        feedSlice(bytes, n);
        bytes += n;
        length -= n;
    }
    publish();
}

void TerminalScreen::write(const char* bytes, size_t length)
{
    vterm_input_write(m_vt, bytes, length);
    if (m_cursorOutOfRange) {
        m_cursorOutOfRange = false;
        char home[32];
        const int n = std::snprintf(home, sizeof home, "\x1b[%d;%dH", m_cursorRow + 1, m_cursorColumn + 1);
        vterm_input_write(m_vt, home, size_t(n));
    }
}

[[gnu::always_inline]] inline bool TerminalScreen::readControlSequence(unsigned char c)
{
    // libvterm's reading: leaders (< = > ?), then arguments, then intermediates, then the final
    // byte; a byte out of that order abandons the sequence.
    Sequence& q = m_sequence;
    if (q.phase == Sequence::Leader) {
        if (c >= 0x3c && c <= 0x3f) {
            if (q.leaders == 0)
                q.leader = char(c);
            q.leaders = uint8_t(std::min(q.leaders + 1, 2));
            return true;
        }
        q.phase = Sequence::Arguments;
    }
    if (q.phase == Sequence::Arguments) {
        if (c >= '0' && c <= '9') {
            if (!q.firstArgumentEnded)
                q.firstArgument = std::min(std::max(q.firstArgument, 0) * 10 + (c - '0'), Sequence::kLargeArgument);
            return true;
        }
        if (c == ';' || c == ':') {
            q.firstArgumentEnded = true;
            return true;
        }
        q.phase = Sequence::Intermediates;
    }
    if (c >= 0x20 && c <= 0x2f) {
        q.intermediates = uint8_t(std::min(q.intermediates + 1, 2));
    } else if (c >= 0x40 && c <= 0x7e) {
        // The final byte. libvterm sets a mode from the first argument alone.
        const bool plainOrPrivate = q.leaders == 0 || (q.leaders == 1 && q.leader == '?');
        if ((c == 'h' || c == 'l') && plainOrPrivate && q.intermediates == 0 && q.firstArgument >= 0) {
            if (q.firstArgument == Sequence::kLargeArgument)
                m_textModes.unsure = true;
            else if (q.firstArgument == 4 && q.leaders == 0)
                m_textModes.insert = c == 'h';
            else if (q.firstArgument == 6 && q.leaders == 1)
                m_textModes.origin = c == 'h';
        }
    } else {
        return false;
    }
    return true;
}

void TerminalScreen::feedSlice(const char* bytes, size_t length)
{
    // The bytes are scanned here, ahead of libvterm, for three faults of libvterm 0.1.
    // - REP (CSI n b) repeats the last glyph by its width and never ends when that width is 0
    //   (nothing printed yet, or a zero-width character): any program could hang the app with
    //   four bytes. Every CSI ending in 'b' is found (over-finding is harmless) and, when the
    //   last glyph had no width, its final byte becomes one libvterm ignores.
    // - More than 16 (empty) parameters write past libvterm's argument array: the separators
    //   beyond that are dropped.
    // - A string (OSC, DCS) split across two writes loses its start, so a title or a working
    //   folder arriving in two reads would never be seen. An unfinished string is held back
    //   and handed over whole once it ends, up to kMaxStringBytes.
    // Text outside escape sequences is skipped with memchr, so the common path stays cheap.
    const char* p = bytes;
    const char* const end = bytes + length;
    const char* pending = bytes; // the first byte libvterm has not been given
    const char* escape = nullptr; // where the escape in progress began, when in this slice

    // Hands libvterm everything before `upto`, after what an earlier read held back, in one write.
    auto flush = [&](const char* upto) {
        if (!m_held.empty()) {
            m_held.append(pending, size_t(upto - pending));
            write(m_held.data(), m_held.size());
            m_held.clear();
        } else if (upto > pending) {
            write(pending, size_t(upto - pending));
        }
        pending = upto;
    };
    // Drops the string in progress, up to `upto`; what came before it still goes to libvterm.
    // libvterm is told with a CAN that a string it never saw is over: an ESC just before the
    // string would otherwise leave it inside an escape sequence, reading what follows as one.
    auto cancel = [&] { write("\x18", 1); };
    auto dropString = [&](const char* upto) {
        if (escape)
            flush(escape);
        m_held.clear();
        pending = upto;
        cancel();
    };
    // Hands libvterm a string that ended at `upto`, unless it is a status request libvterm
    // cannot answer: that one is refused here, echoing nothing of the request.
    auto finishString = [&](const char* upto) {
        if (escape)
            flush(escape);
        if (!m_held.empty()) {
            m_held.append(pending, size_t(upto - pending));
            pending = upto;
        }
        const std::string_view string = m_held.empty() ? std::string_view(pending, size_t(upto - pending)) : m_held;
        std::string controls;
        if (!isUnansweredStatusRequest(string, controls)) {
            flush(upto);
            return;
        }
        m_held.clear();
        pending = upto;
        cancel();
        if (!controls.empty())
            write(controls.data(), controls.size());
        static constexpr char kRefusal[] = "\x1bP0$r\x1b\\";
        TerminalScreenCallbacks::output(kRefusal, sizeof kRefusal - 1, this);
    };
    auto stringLength = [&](const char* upto) {
        return escape ? size_t(upto - escape) : m_held.size() + size_t(upto - pending);
    };
    // An ESC that ended a string without ST begins a new escape sequence.
    auto escapeAfterString = [&](const char* at) {
        if (at >= bytes) {
            pending = at;
            escape = at;
        } else {
            m_held.assign(1, '\x1b'); // it came at the end of the last read
            escape = nullptr;
        }
        m_scan = Scan::Escape;
        m_sequence = {};
    };

    // Whether libvterm begins a new run of text at the next byte of text: after a control, a
    // sequence or a string, or at the start of a write. Only such a run is decoded from its
    // first byte with the invoked character set, as written here.
    bool fresh = m_held.empty();
    // Where the text being read began for libvterm's decoder (a byte that ends a control
    // sequence is not text), and whether what the last read held back is text.
    const char* textFrom = bytes;
    const bool heldText = m_scan == Scan::Ground && !m_held.empty();

    // Text ends at `at` (a control, an escape, a dropped C1 control). A UTF-8 sequence left
    // incomplete there is shown now as U+FFFD, as libvterm shows a broken one. libvterm 0.1
    // would keep waiting for it instead, and
    // the next text it decodes with the same decoder would then write one code point past the
    // end of its buffer on the stack. The replacement goes in the same write as the text before
    // it: libvterm picks a decoder for each write by its first byte, and the one waiting must
    // be the one to take it.
    auto settleTail = [&](const char* at) {
        std::string text;
        if (heldText && !m_held.empty()) { // nothing of this read was written yet
            text = m_held;
            text.append(bytes, size_t(at - bytes));
            const size_t lead = danglingUtf8(text.data(), text.size());
            if (lead == text.size())
                return;
            if (lead != kUnknownUtf8) {
                const std::string replacements = replacementsFor(text.data() + lead, text.size() - lead);
                text.resize(lead);
                text += replacements;
            } else {
                text += kReplacement;
            }
        } else {
            const char* from = std::max(pending, textFrom);
            const size_t lead = danglingUtf8(from, size_t(at - from));
            if (lead == size_t(at - from))
                return;
            text = m_held;
            if (lead != kUnknownUtf8) {
                text.append(pending, size_t(from + lead - pending));
                text += replacementsFor(from + lead, size_t(at - from) - lead);
            } else {
                text.append(pending, size_t(at - pending));
                text += kReplacement;
            }
        }
        m_held.clear();
        write(text.data(), text.size());
        pending = at;
    };
    // Text that ends in ASCII, or no text at all, leaves nothing waiting: the common case.
    auto settle = [&](const char* at) {
        if (heldText && !m_held.empty()) {
            if (static_cast<unsigned char>(at == bytes ? m_held.back() : at[-1]) >= 0x80)
                settleTail(at);
            return;
        }
        const char* from = std::max(pending, textFrom);
        if (at > from && static_cast<unsigned char>(at[-1]) >= 0x80 && danglingUtf8(from, size_t(at - from)) != size_t(at - from))
            settleTail(at);
    };

    // Writes a run of printable ASCII that libvterm would begin decoding at `s`. libvterm
    // prints the first character itself: that settles a wrap left pending at the margin and
    // anything its decoder still held, and says where the cursor is. The cells after it on
    // the same row are written here and libvterm's cursor moved past them; the last character
    // goes through libvterm again, so it remembers the glyph that combining marks and REP
    // apply to, and wraps at the margin as it does.
    auto writeText = [&](const char* s, const char* e) {
        constexpr int kMinWritten = 4; // fewer cost more in the cursor move than they save
        const char* q = s;
        while (e - q >= 2 + kMinWritten) {
            flush(q + 1);
            VTermPos pos;
            vterm_state_get_cursorpos(m_state, &pos);
            if (pos.row < 0 || pos.row >= m_grid->rows())
                return;
            const int width = vterm_state_get_lineinfo(m_state, pos.row)->doublewidth ? m_grid->columns() / 2 : m_grid->columns();
            // Short of the last column: a character there sets libvterm's pending wrap.
            const int n = int(std::min<ptrdiff_t>(e - q - 2, width - 1 - pos.col));
            if (n < kMinWritten) {
                ++q;
                continue;
            }
            m_grid->putText(pos.row, pos.col, q + 1, n, m_pen);
            char move[16];
            const int length = std::snprintf(move, sizeof move, "\x1b[%dC", n);
            write(move, size_t(length));
            q += 1 + n;
            pending = q;
        }
    };
    // Ground text in [from, to): ends text at each control, finds the runs worth writing
    // directly, and follows the shifts between character sets.
    auto text = [&](const char* from, const char* to) {
        const bool shortcut = m_textShortcut && !m_textModes.unsure;
        for (const char* q = from; q < to;) {
            if (static_cast<unsigned char>(*q) >= 0x80) { // the rest of a character, or more of them
                fresh = false;
                while (++q < to && static_cast<unsigned char>(*q) >= 0x80) {
                }
                continue;
            }
            const auto b = static_cast<unsigned char>(*q);
            if (b - 0x20u < 0x5fu) {
                const char* const start = q;
                while (q < to && static_cast<unsigned char>(*q) - 0x20u < 0x5fu)
                    ++q;
                // libvterm applies the invoked character set only to text whose write or run
                // begins with ASCII; after other text it decodes ASCII as UTF-8. While the set
                // may not be ASCII, such a run begins a write of its own, so that line drawing
                // and the like come out the same however the output was read.
                if (m_textModes.unsure || !(m_textModes.plainSets >> m_textModes.invoked & 1)) {
                    const bool afterText = start > textFrom ? static_cast<unsigned char>(start[-1]) >= 0x80
                                                            : start == bytes && heldText && !m_held.empty();
                    if (afterText) {
                        settle(start);
                        flush(start);
                    }
                }
                if (m_textModes.singleShift) {
                    m_textModes.singleShift = false;
                    fresh = false;
                }
                if (shortcut && fresh && q - start >= kTextShortcutMinRun && m_textModes.plain())
                    writeText(start, q);
                fresh = false;
                continue;
            }
            if (b < 0x20 || b == 0x7f) {
                settle(q);
                textFrom = q + 1;
                fresh = b != 0x7f;
                if (b == 0x0e) // SO
                    m_textModes.invoked = 1;
                else if (b == 0x0f) // SI
                    m_textModes.invoked = 0;
            } else {
                fresh = false;
            }
            ++q;
        }
    };

    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (m_scan) {
        case Scan::Ground: {
            // A C1 control written as UTF-8 (U+0080 to U+009F) is dropped: libvterm 0.1 takes it
            // for a glyph that swallows the character after it in the same write, so the screen
            // would depend on where reads end. Its lead byte may have ended the last read.
            if (p == bytes && m_held == "\xc2" && c >= 0x80 && c <= 0x9f) {
                m_held.clear();
                pending = ++p;
                textFrom = p;
                fresh = false;
                break;
            }
            const char* const escAt = static_cast<const char*>(std::memchr(p, 0x1b, size_t(end - p)));
            const char* const runEnd = escAt ? escAt : end;
            const char* segment = p;
            for (const char* lead = p; (lead = static_cast<const char*>(std::memchr(lead, 0xc2, size_t(runEnd - lead))));) {
                if (lead + 1 < end && static_cast<unsigned char>(lead[1]) >= 0x80
                    && static_cast<unsigned char>(lead[1]) <= 0x9f) {
                    text(segment, lead);
                    settle(lead);
                    flush(lead);
                    pending = lead + 2;
                    segment = lead + 2;
                    textFrom = segment;
                    fresh = false;
                }
                lead += 2;
                if (lead >= runEnd)
                    break;
            }
            text(segment, runEnd);
            if (!escAt) {
                p = end;
                break;
            }
            settle(escAt);
            p = escAt;
            m_scan = Scan::Escape;
            m_sequence = {};
            escape = p++;
            break;
        }
        case Scan::Escape:
            // Intermediates, stray bytes and controls (run inside it) leave the escape open, as
            // for libvterm; a final byte ends it, and CAN and SUB cancel it.
            if (c == 0x1b) {
                escape = p;
                m_sequence = {};
            } else if (c == '[') {
                m_scan = Scan::Csi;
                m_csiSeparators = 0;
                m_sequence = {};
            } else if (c == ']' || c == 'P') {
                m_scan = Scan::String;
            } else if (c >= 0x30 && c <= 0x7e) {
                m_scan = Scan::Ground;
                endEscape(c);
                fresh = true;
                textFrom = p + 1;
                if (c == '8' && m_sequence.intermediates == 0)
                    flush(p + 1); // DECRC restores the saved cursor: the write ends here, as below
            } else if (c >= 0x20 && c <= 0x2f) {
                if (m_sequence.intermediates++ == 0)
                    m_sequence.firstIntermediate = char(c);
                m_sequence.intermediates = std::min<uint8_t>(m_sequence.intermediates, 2);
            } else if (c == 0x18 || c == 0x1a) {
                m_scan = Scan::Ground; // CAN and SUB cancel the sequence
                fresh = true;
                textFrom = p + 1;
            } else if (c == 0x0e || c == 0x0f) {
                m_textModes.unsure = true; // run inside the sequence: not followed
            }
            ++p;
            break;
        case Scan::Csi:
            // After the first argument only the separators matter, and the arguments are most
            // of a colourful flood: they are read here in one go.
            if (m_sequence.phase == Sequence::Arguments && m_sequence.firstArgumentEnded
                && (c - '0' <= 9u || c == ';' || c == ':')) {
                for (; p < end; ++p) {
                    const auto d = static_cast<unsigned char>(*p);
                    if (d - '0' <= 9u)
                        continue;
                    if (d != ';' && d != ':')
                        break;
                    if (++m_csiSeparators > kMaxCsiSeparators) {
                        flush(p);
                        pending = p + 1;
                    }
                }
                break;
            }
            if (c >= 0x80) {
                // libvterm gives up the sequence there and swallows the byte: it is handed over
                // now, so that nothing done to text (a dropped C1 control) can take it away and
                // leave libvterm inside the sequence.
                flush(++p);
                m_scan = Scan::Ground;
                textFrom = p;
                fresh = false;
                break;
            }
            if (c == 0x1b) {
                m_scan = Scan::Escape;
                escape = p;
                m_sequence = {};
                ++p;
                break;
            }
            if (c < 0x20 || c == 0x7f) {
                // CAN and SUB cancel the sequence; other controls run inside it.
                if (c == 0x18 || c == 0x1a) {
                    m_scan = Scan::Ground;
                    fresh = true;
                    textFrom = p + 1;
                } else if (c == 0x0e || c == 0x0f) {
                    m_textModes.unsure = true;
                }
                ++p;
                break;
            }
            if (!readControlSequence(c)) {
                m_scan = Scan::Ground; // abandoned: libvterm swallows the byte and prints what follows
                fresh = true;
                textFrom = ++p;
                break;
            }
            if (c == ';' || c == ':') {
                if (++m_csiSeparators > kMaxCsiSeparators) {
                    flush(p);
                    pending = p + 1;
                }
            } else if (c >= 0x40 && c <= 0x7e) { // the final byte
                m_scan = Scan::Ground;
                fresh = true;
                textFrom = p + 1;
                // Restoring the saved cursor (1048, or leaving the alternate screen with 1049)
                // may put it where it no longer fits. It is put back on the grid when a write
                // ends, so the write ends here: what follows then lands in the same place
                // however the output was read.
                const bool restoresCursor = c == 'l' && m_sequence.leaders == 1 && m_sequence.leader == '?'
                    && (m_sequence.firstArgument == 1048 || m_sequence.firstArgument == 1049);
                if (restoresCursor)
                    flush(p + 1);
                if (c == 'b') {
                    flush(p);
                    // libvterm has seen everything before the final byte, so the width is current.
                    const char final = m_lastGlyphWidth > 0 ? 'b' : '~';
                    write(&final, 1);
                    pending = p + 1;
                }
            }
            ++p;
            break;
        case Scan::String:
        case Scan::Discard: {
            // BEL or ST ends a string; CAN and SUB cancel it; another ESC cancels it and starts
            // a sequence of its own.
            while (p < end && *p != 0x07 && *p != 0x1b && *p != 0x18 && *p != 0x1a && *p != 0x0e && *p != 0x0f)
                ++p;
            if (p == end)
                break;
            const bool keeping = m_scan == Scan::String;
            if (*p == 0x0e || *p == 0x0f) {
                // libvterm shifts character sets even inside a string, unless the string is
                // dropped here: not followed.
                if (keeping)
                    m_textModes.unsure = true;
                ++p;
                break;
            }
            if (*p == 0x1b) {
                m_scan = keeping ? Scan::StringEscape : Scan::DiscardEscape;
                ++p;
                break;
            }
            ++p;
            if (!keeping) {
                pending = p;
                cancel();
            } else if (*(p - 1) == 0x07 && stringLength(p) <= kMaxStringBytes)
                finishString(p);
            else
                dropString(p); // cancelled, or too long
            m_scan = Scan::Ground;
            fresh = true;
            textFrom = p;
            break;
        }
        case Scan::StringEscape:
        case Scan::DiscardEscape: {
            const bool keeping = m_scan == Scan::StringEscape;
            if (c == '\\') {
                ++p;
                if (!keeping) {
                    pending = p;
                    cancel();
                } else if (stringLength(p) <= kMaxStringBytes)
                    finishString(p);
                else
                    dropString(p);
                m_scan = Scan::Ground;
                fresh = true;
                textFrom = p;
                break;
            }
            if (keeping)
                dropString(p - 1 >= bytes ? p - 1 : bytes);
            else
                cancel();
            escapeAfterString(p - 1); // the byte is looked at again as the escape's next
            break;
        }
        }
    }

    switch (m_scan) {
    case Scan::Escape:
    case Scan::String:
    case Scan::StringEscape:
        // Unfinished: held back until a later read finishes it.
        if (escape) {
            flush(escape);
            m_held.assign(escape, size_t(end - escape));
        } else {
            m_held.append(pending, size_t(end - pending));
        }
        pending = end;
        if (m_held.size() > kMaxStringBytes) {
            if (m_scan == Scan::Escape) {
                write(m_held.data(), m_held.size()); // a long run of intermediates: libvterm's to judge
                m_held.clear();
            } else {
                m_held.clear();
                m_scan = m_scan == Scan::StringEscape ? Scan::DiscardEscape : Scan::Discard;
            }
        }
        break;
    case Scan::Discard:
    case Scan::DiscardEscape:
        pending = end;
        break;
    case Scan::Ground:
    case Scan::Csi: {
        // libvterm 0.1 also turns a character split between writes into two replacement
        // characters: its first bytes wait for the rest.
        if (!m_held.empty()) {
            m_held.append(pending, size_t(end - pending));
            const size_t lead = danglingUtf8(m_held.data(), m_held.size());
            if (lead == kUnknownUtf8) { // what still waits cannot be told: it ends here
                m_held += kReplacement;
                write(m_held.data(), m_held.size());
                m_held.clear();
            } else {
                write(m_held.data(), lead);
                m_held.erase(0, lead);
            }
        } else {
            const size_t lead = danglingUtf8(pending, size_t(end - pending));
            if (lead == kUnknownUtf8) {
                std::string text(pending, size_t(end - pending));
                text += kReplacement;
                write(text.data(), text.size());
            } else {
                flush(pending + lead);
                m_held.assign(pending, size_t(end - pending));
            }
        }
        break;
    }
    }
}

void TerminalScreen::endEscape(unsigned char final)
{
    const Sequence& q = m_sequence;
    if (q.intermediates == 0) {
        if (final == 'c') // RIS
            m_textModes = TextModes{};
        else if (final == 'n' || final == 'o') // LS2, LS3
            m_textModes.invoked = final == 'n' ? 2 : 3;
        else if (final == 'N' || final == 'O') // SS2, SS3
            m_textModes.singleShift = true;
    } else if (q.intermediates == 1 && q.firstIntermediate >= '(' && q.firstIntermediate <= '+') {
        // Designates G0 to G3; libvterm knows ASCII (B), the UK set (A) and line drawing (0).
        const int set = q.firstIntermediate - '(';
        if (final == 'B')
            m_textModes.plainSets = uint8_t(m_textModes.plainSets | 1u << set);
        else if (final == '0' || final == 'A')
            m_textModes.plainSets = uint8_t(m_textModes.plainSets & ~(1u << set));
    }
}

void TerminalScreen::setCursorStyle(CursorShape shape, bool blink)
{
    Lock lock(*this);
    // Through libvterm, so that its own record (and what DECRQSS reports) agrees.
    VTermValue value;
    value.number = shape == CursorShape::Bar ? VTERM_PROP_CURSORSHAPE_BAR_LEFT
        : shape == CursorShape::Underline    ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                             : VTERM_PROP_CURSORSHAPE_BLOCK;
    vterm_state_set_termprop(m_state, VTERM_PROP_CURSORSHAPE, &value);
    value.boolean = blink;
    vterm_state_set_termprop(m_state, VTERM_PROP_CURSORBLINK, &value);
}

bool TerminalScreen::resize(int columns, int rows)
{
    Lock lock(*this);
    columns = std::clamp(columns, kMinColumns, kMaxColumns);
    rows = std::clamp(rows, kMinRows, kMaxRows);
    if (columns == this->columns() && rows == this->rows())
        return false;
    vterm_set_size(m_vt, rows, columns);
    m_cursorRow = std::clamp(m_cursorRow, 0, rows - 1);
    m_cursorColumn = std::clamp(m_cursorColumn, 0, columns - 1);
    // libvterm 0.1 keeps a scroll region that no longer fits and then moves memory by a
    // negative size. A resized terminal starts with full-screen margins, as xterm's does (the
    // program redraws on SIGWINCH anyway); the cursor goes back where it was. This cuts any
    // sequence in progress short, which only costs the program a few characters of text.
    char reset[48];
    const int n = std::snprintf(reset, sizeof reset, "\x1b[r\x1b[%d;%dH", m_cursorRow + 1, m_cursorColumn + 1);
    vterm_input_write(m_vt, reset, size_t(n));
    m_scan = Scan::Ground;
    m_sequence = {};
    m_held.clear();
    return true;
}

QString TerminalScreen::lineText(int row) const
{
    Lock lock(*this);
    QString text;
    if (row < m_grid->rows() && row >= -m_grid->scrollbackCount())
        appendText(row, 0, m_grid->columns(), text);
    return text;
}

QByteArray TerminalScreen::activeBufferText() const
{
    Lock lock(*this);
    QString text;
    for (int row = -m_grid->scrollbackCount(); row < m_grid->rows(); ++row) {
        if (row > -m_grid->scrollbackCount())
            text.append(u'\n');
        appendText(row, 0, m_grid->columns(), text);
    }
    return text.toUtf8();
}

void TerminalScreen::appendText(int row, int firstColumn, int endColumn, QString& out, bool keepTrailingBlanks) const
{
    Lock lock(*this);
    const TerminalGrid& g = *m_grid;
    const TerminalCell* l = g.line(row);
    auto blank = [](const TerminalCell& c) { return (c.ch() == 0 || c.ch() == U' ') && !c.has(TerminalCell::WideTail); };
    // Cells nothing was printed on: what a wide character that did not fit left behind.
    auto empty = [](const TerminalCell& c) { return c.ch() == 0 && !c.has(TerminalCell::WideTail); };
    while (endColumn > firstColumn && (keepTrailingBlanks ? empty(l[endColumn - 1]) : blank(l[endColumn - 1])))
        --endColumn;
    for (int c = firstColumn; c < endColumn; ++c) {
        if (l[c].has(TerminalCell::WideTail))
            continue;
        const char32_t ch = l[c].ch() ? l[c].ch() : U' ';
        out.append(QString::fromUcs4(&ch, 1));
        if (l[c].has(TerminalCell::Marks))
            if (const TerminalGrid::Marks* m = g.marksAt(row, c))
                for (char32_t mark : m->chars)
                    if (mark)
                        out.append(QString::fromUcs4(&mark, 1));
    }
}

void TerminalScreen::sendKey(VTermKey key, VTermModifier modifiers)
{
    Lock lock(*this);
    vterm_keyboard_key(m_vt, key, modifiers);
}

void TerminalScreen::sendChar(uint32_t codePoint, VTermModifier modifiers)
{
    Lock lock(*this);
    vterm_keyboard_unichar(m_vt, codePoint, modifiers);
}

void TerminalScreen::sendPaste(const QString& text)
{
    Lock lock(*this);
    // Line ends become carriage returns, as typed; the paste brackets come from libvterm only
    // when the program turned bracketed paste on. A pasted closing bracket could end the paste
    // early and run the rest as commands, so escape characters are dropped.
    QString cleaned = text;
    cleaned.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    cleaned.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    cleaned.remove(QChar(0x1b));
    const QByteArray utf8 = cleaned.toUtf8();
    vterm_keyboard_start_paste(m_vt);
    if (m_observer && !utf8.isEmpty())
        m_observer->screenOutput(utf8.constData(), size_t(utf8.size()));
    vterm_keyboard_end_paste(m_vt);
}

bool TerminalScreen::bracketedPasteEnabled()
{
    Lock lock(*this);
    // libvterm keeps the mode to itself and shows it only in what starting a paste writes, so
    // an empty paste is started and ended with the output caught here instead of sent.
    struct Catcher final : TerminalScreenObserver {
        size_t written = 0;
        void screenOutput(const char*, size_t length) override { written += length; }
    } catcher;
    TerminalScreenObserver* observer = std::exchange(m_observer, &catcher);
    vterm_keyboard_start_paste(m_vt);
    const bool bracketed = catcher.written > 0;
    vterm_keyboard_end_paste(m_vt);
    m_observer = observer;
    return bracketed;
}

void TerminalScreen::sendMouseMove(int row, int column, VTermModifier modifiers)
{
    Lock lock(*this);
    vterm_mouse_move(m_vt, row, column, modifiers);
}

void TerminalScreen::sendMouseButton(int button, bool pressed, VTermModifier modifiers)
{
    Lock lock(*this);
    // libvterm reports buttons even when no program asked; only a program that turned mouse
    // reporting on hears of them.
    if (m_mouseMode == MouseMode::None)
        return;
    vterm_mouse_button(m_vt, button, pressed, modifiers);
}

void TerminalScreen::setFocused(bool focused)
{
    Lock lock(*this);
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
}

void TerminalScreen::handleOsc(const char* command, size_t length)
{
    // OSC 7: "7;file://host/path", the shell's working directory, passed on as the program
    // wrote it; whoever adopts it decides whether to trust it.
    if (length < 2 || command[0] != '7' || command[1] != ';' || !m_observer)
        return;
    m_observer->screenDirectoryChanged(QString::fromUtf8(command + 2, qsizetype(length - 2)));
}

void TerminalScreen::compactScrollback()
{
    Lock lock(*this);
    m_primary.compactScrollback();
    m_alternate.compactScrollback();
}

size_t TerminalScreen::memoryBytes() const
{
    Lock lock(*this);
    return sizeof(*this) + m_primary.memoryBytes() + m_alternate.memoryBytes();
}

} // namespace qv
