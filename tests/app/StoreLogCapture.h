#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>

namespace qv::test {

// Collects the lines logged on the "store" logger while it lives (one capture at a time).
class StoreLogCapture {
public:
    StoreLogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&StoreLogCapture::handle);
    }
    ~StoreLogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    StoreLogCapture(const StoreLogCapture&) = delete;
    StoreLogCapture& operator=(const StoreLogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_lines && context.category && std::strcmp(context.category, "ai.quorvantel.one.store") == 0 && type == QtCriticalMsg)
            s_lines->append(message);
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    static inline QStringList* s_lines = nullptr;
};

} // namespace qv::test
