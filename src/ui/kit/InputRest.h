#pragma once

#include <QObject>
#include <QTimer>

class QStyleHints;

namespace qv {

// Whether the user is at work in the application or has left it alone for a while. Carets
// blink and decorative loops run while the user works, and rest once there has been no input
// for restAfterMs, as desktop toolkits do with carets: a window left alone then draws nothing
// until something changes. Every caret reads the application's flash time (text fields and
// terminal panes alike), so resting sets it to 0, which leaves carets shown and steady, and
// the next key press, click, scroll or pointer motion gives back the desktop's. Main thread
// only.
class InputRest : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestAfterMs = 5000;

    // Watches the application's input from now on; `hints` is the application's.
    explicit InputRest(QStyleHints* hints, int restAfterMs = kRestAfterMs, QObject* parent = nullptr);
    ~InputRest() override;

    // The application's one, when it has made one (at start-up); none in harnesses that
    // never do, where nothing rests.
    static InputRest* shared();

    bool resting() const { return m_resting; }
    // The desktop's flash time, which carets blink at while the user works.
    int desktopFlashTime() const { return m_flashTime; }

signals:
    void restingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wake();
    void rest();

    QStyleHints* m_hints;
    int m_flashTime;
    bool m_resting = false;
    QTimer m_timer;
};

} // namespace qv
