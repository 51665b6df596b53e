#pragma once

#include "terminal/TerminalCell.h"
#include "terminal/TerminalGrid.h"
#include "terminal/TerminalOptions.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <vterm_keycodes.h>

struct VTerm;
struct VTermState;

namespace qv {

// What the screen tells its owner. Every call happens inside TerminalScreen::feed (or
// feedShared) or one of the input operations, on the caller's thread and under the screen's
// lock.
class TerminalScreenObserver {
public:
    virtual ~TerminalScreenObserver() = default;
    // Bytes the terminal answers with or encodes from input, to be written to the program.
    virtual void screenOutput(const char* bytes, size_t length) = 0;
    virtual void screenTitleChanged(const QString& title) { Q_UNUSED(title); }
    // A working directory the program announced (OSC 7), as a local path.
    virtual void screenDirectoryChanged(const QString& path) { Q_UNUSED(path); }
    virtual void screenBell() {}
};

// The terminal model: libvterm's parser and state layer drive our own grids (the primary
// screen with its scrollback and the alternate screen). Qt Core only.
//
// A screen may be fed on a thread of its own (feedShared) while the GUI thread draws and
// takes input. Then everything else that reads or changes it holds a Lock: the operations
// below that name no cells (input, resizing, lineText) take it themselves; reading the grid,
// the cursor or the modes directly needs one around the reads. The feeding thread holds the
// lock for one bounded slice at a time and lets a waiting Lock in before its next slice.
class TerminalScreen {
public:
    // The lock of the side that draws and takes input: reentrant, and served before the
    // feeding thread's next slice.
    class Lock {
    public:
        explicit Lock(const TerminalScreen& screen) : m_screen(screen)
        {
            m_screen.m_priorityWaiters.fetch_add(1, std::memory_order_acq_rel);
            m_screen.m_mutex.lock();
            m_screen.m_priorityWaiters.fetch_sub(1, std::memory_order_acq_rel);
        }
        ~Lock()
        {
            m_screen.publish();
            m_screen.m_mutex.unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        const TerminalScreen& m_screen;
    };

    // The same lock, waited for at most `waitNs`: the feeding thread steps aside within a
    // slice while it runs, but one taken off the processor in mid-slice (a loaded machine)
    // would hold the waiter until it runs again. A negative wait waits as Lock does. owns()
    // tells whether it was taken.
    class TryLock {
    public:
        TryLock(const TerminalScreen& screen, int64_t waitNs);
        ~TryLock()
        {
            if (m_owns)
                m_screen.m_mutex.unlock();
        }
        TryLock(const TryLock&) = delete;
        TryLock& operator=(const TryLock&) = delete;
        bool owns() const { return m_owns; }

    private:
        const TerminalScreen& m_screen;
        bool m_owns = false;
    };

    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 640;
    static constexpr int kMinRows = 1;
    static constexpr int kMaxRows = 320;
    static constexpr int kMaxScrollback = 100000;
    static constexpr int kMaxTitleLength = 1024;
    // The longest control string (OSC, DCS) kept whole across reads; a longer one is dropped.
    static constexpr size_t kMaxStringBytes = 64 * 1024;

    using CursorShape = TerminalCursorShape;
    enum class MouseMode { None, Click, Drag, Move };

    TerminalScreen(int columns, int rows, int scrollbackLines, TerminalScreenObserver* observer = nullptr);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void setObserver(TerminalScreenObserver* observer) { m_observer = observer; }

    // The most fed under the lock at once by feedShared: a few hundred microseconds of
    // parsing, the longest the GUI side waits for it.
    static constexpr size_t kSharedSlice = 16 * 1024;

    // Parses program output. Never allocates or copies on the common path.
    void feed(const char* bytes, size_t length);
    // The same, from the thread that feeds the screen while the GUI side uses it: slice by
    // slice, each under the lock.
    void feedShared(const char* bytes, size_t length);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }
    // The caret's shape and blinking until a program sets its own.
    void setCursorStyle(CursorShape shape, bool blink);
    // Resizes both screens, clamped to the supported range; returns whether the size changed.
    bool resize(int columns, int rows);

    int columns() const { return m_grid->columns(); }
    int rows() const { return m_grid->rows(); }

    // What the GUI side looks at on every delivery of output, read without the lock: a parser
    // taken off the processor while it holds the lock (a loaded machine) would otherwise keep
    // the GUI thread waiting until it runs again. Stored after every parsed slice and whenever
    // a Lock is let go, so it is at most one slice behind the screen; the delivery after that
    // slice brings it up to date.
    struct Glance {
        bool alternate = false;
        bool cursorVisible = true;
        bool cursorBlinks = true;
        MouseMode mouseMode = MouseMode::None;
        int columns = 0;
        int rows = 0;
        int scrollbackCount = 0;
        uint64_t linesScrolled = 0;
    };
    Glance glance() const;
    const TerminalGrid& grid() const { return *m_grid; }
    TerminalGrid& grid() { return *m_grid; }
    bool isAlternateScreen() const { return m_grid == &m_alternate; }

    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinks() const { return m_cursorBlink; }
    CursorShape cursorShape() const { return m_cursorShape; }
    MouseMode mouseMode() const { return m_mouseMode; }
    bool reverseVideo() const { return m_reverse; }
    QString title() const { return m_title; }

    // The text of a line (negative rows reach into the scrollback), trailing blanks dropped.
    QString lineText(int row) const;
    // Appends the text of columns [firstColumn, endColumn) of a line that exists, spelled as
    // lineText() spells it: trailing blanks dropped, a double-width character once, combining
    // marks kept. A row that wraps onto the next keeps the spaces printed at its end: they
    // are text.
    void appendText(int row, int firstColumn, int endColumn, QString& out, bool keepTrailingBlanks = false) const;
    // The text of the active buffer as UTF-8, one line per row, trailing blanks dropped: the
    // alternate screen alone while a program holds it, else the normal screen after its
    // scrollback.
    QByteArray activeBufferText() const;

    // Input, encoded by libvterm in the modes the program set (application cursor keys,
    // bracketed paste, mouse protocol) and handed to screenOutput.
    void sendKey(VTermKey key, VTermModifier modifiers);
    // Bytes that need no encoding (a control character), straight to the program.
    void sendBytes(const char* bytes, size_t length)
    {
        Lock lock(*this);
        if (m_observer)
            m_observer->screenOutput(bytes, length);
    }
    void sendChar(uint32_t codePoint, VTermModifier modifiers);
    void sendPaste(const QString& text);
    // Whether the program turned bracketed paste on (mode 2004).
    bool bracketedPasteEnabled();
    void sendMouseMove(int row, int column, VTermModifier modifiers);
    void sendMouseButton(int button, bool pressed, VTermModifier modifiers);
    void setFocused(bool focused);

    // Marks every row for redrawing.
    void refreshAll()
    {
        Lock lock(*this);
        m_grid->damageAll();
    }

    size_t memoryBytes() const;
    // Packs the scrollback rows that arrived since the last call; for when output rests.
    void compactScrollback();

    // Runs of plain text are written to the grid here rather than glyph by glyph through
    // libvterm, whenever libvterm would write exactly the same cells. Off, every byte goes
    // through libvterm: the reference the shortcut is held to.
    void setTextShortcut(bool on)
    {
        Lock lock(*this);
        m_textShortcut = on;
    }

private:
    friend struct TerminalScreenCallbacks;
    TerminalCell blank() const { return TerminalCell{0, m_pen.fg, m_pen.bg}; }
    void handleOsc(const char* command, size_t length);
    void feedUnlocked(const char* bytes, size_t length);
    // Under the lock: stores what glance() reads.
    void publish() const;
    void feedSlice(const char* bytes, size_t length);
    void write(const char* bytes, size_t length);

    // Ground: text; Escape: after ESC; Csi: in a control sequence; String: in an OSC or DCS
    // string, StringEscape after an ESC inside one; Discard(Escape): in a string too long to keep.
    enum class Scan { Ground, Escape, Csi, String, StringEscape, Discard, DiscardEscape };
    static constexpr int kMaxCsiSeparators = 15;

    mutable std::recursive_mutex m_mutex;
    mutable std::atomic<int> m_priorityWaiters{0};
    // glance() packed: the modes and sizes in one word, so they are read together.
    mutable std::atomic<uint64_t> m_glanceState{0};
    mutable std::atomic<uint64_t> m_glanceLinesScrolled{0};
    TerminalScreenObserver* m_observer;
    VTerm* m_vt = nullptr;
    VTermState* m_state = nullptr;
    TerminalGrid m_primary;
    TerminalGrid m_alternate;
    TerminalGrid* m_grid = &m_primary;
    TerminalCell m_pen;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    int m_primaryCursorRow = 0;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    bool m_reverse = false;
    CursorShape m_cursorShape = CursorShape::Block;
    MouseMode m_mouseMode = MouseMode::None;
    QString m_title;
    Scan m_scan = Scan::Ground;
    // The start of an escape, string or character that a read left unfinished: libvterm 0.1
    // loses what is split across writes, so it gets them whole in one write.
    std::string m_held;
    int m_lastGlyphWidth = 0;
    // The row of a glyph that reached the margin, while the next glyph may wrap below it
    // (-1: none), and the column the cursor then stays at.
    int m_wrapRow = -1;
    int m_wrapCursorColumn = 0;
    int m_csiSeparators = 0;
    bool m_cursorOutOfRange = false;

    // What writing text without libvterm must know of its state, followed from the bytes it
    // is given, since libvterm does not tell: which of the four character sets (G0 to G3) is
    // invoked, which of them print ASCII as ASCII, insert mode, and origin mode (under which
    // libvterm pulls a moved cursor into the scrolling region). `unsure` is set by what this
    // does not follow (a shift inside a sequence or a string) and holds until a full reset.
    struct TextModes {
        uint8_t invoked = 0;
        uint8_t plainSets = 0xf;
        bool insert = false;
        bool origin = false;
        // A single shift (SS2, SS3) waits for the next text: libvterm decodes its first
        // character alone and the rest afresh, which the shortcut would not.
        bool singleShift = false;
        bool unsure = false;
        bool plain() const { return !unsure && !insert && !origin && (plainSets >> invoked & 1); }
    };
    // The escape or control sequence in progress, read as libvterm's parser reads it.
    struct Sequence {
        enum Phase : uint8_t { Leader, Arguments, Intermediates } phase = Leader;
        uint8_t leaders = 0;
        char leader = 0;
        uint8_t intermediates = 0;
        char firstIntermediate = 0;
        bool firstArgumentEnded = false;
        int firstArgument = -1; // -1: missing
        static constexpr int kLargeArgument = 100000;
    };
    static constexpr int kTextShortcutMinRun = 8;
    // Follows a byte of a control sequence; false when it abandons the sequence.
    bool readControlSequence(unsigned char c);
    void endEscape(unsigned char final);
    TextModes m_textModes;
    Sequence m_sequence;
    bool m_textShortcut = true;
};

} // namespace qv
