#pragma once

#include <QObject>

namespace qv {

// The signed-in application session that owns every app-wide store. A stand-in until those
// stores are assembled here: it only numbers its instances, so the window can show that each
// sign-in builds a new one.
class AppSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(int serial READ serial CONSTANT)
public:
    explicit AppSession(QObject* parent = nullptr);
    ~AppSession() override;

    int serial() const { return m_serial; }
    static int liveCount();
    static int builtCount();

private:
    int m_serial;
};

} // namespace qv
