#pragma once

#include "panes/ComposerHostMetrics.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The composer host's measurements: the room class of its own width, its spacings fitted to
// that room, and the transcript's bottom inset, which keeps the last lines clear of the
// docked composer. The docked composer's height (with its bottom padding) is 120 until it
// was first measured, and switching between hero and docked keeps the last measurement.
class ComposerHostState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Embedding embedding READ embedding WRITE setEmbedding NOTIFY changed)
    Q_PROPERTY(double hostWidth READ hostWidth WRITE setHostWidth NOTIFY changed)
    Q_PROPERTY(double composerHeight READ composerHeight WRITE setComposerHeight NOTIFY changed)
    Q_PROPERTY(QString room READ roomName NOTIFY changed)
    Q_PROPERTY(double heroSpacing READ heroSpacing NOTIFY changed)
    Q_PROPERTY(double heroHorizontal READ heroHorizontal NOTIFY changed)
    Q_PROPERTY(double dockedHorizontal READ dockedHorizontal NOTIFY changed)
    Q_PROPERTY(double dockedBottom READ dockedBottom NOTIFY changed)
    Q_PROPERTY(double transcriptInset READ transcriptInset NOTIFY changed)
public:
    // The chat pane and the agent chat screen share one set of spacings; the thread pane
    // has a tighter one.
    enum class Embedding { Chat, Thread };
    Q_ENUM(Embedding)

    static constexpr double kUnmeasuredComposerHeight = 120;

    explicit ComposerHostState(QObject* parent = nullptr);

    static ComposerHostMetrics metricsFor(Embedding embedding);

    Embedding embedding() const { return m_embedding; }
    void setEmbedding(Embedding embedding);
    double hostWidth() const { return m_width; }
    void setHostWidth(double width);
    double composerHeight() const { return m_composerHeight; }
    void setComposerHeight(double height);

    PaneRoom room() const { return m_room; }
    QString roomName() const;
    ComposerHostMetrics fitted() const { return metricsFor(m_embedding).fitted(m_room); }
    double heroSpacing() const { return fitted().heroSpacing; }
    double heroHorizontal() const { return fitted().heroHorizontal; }
    double dockedHorizontal() const { return fitted().dockedHorizontal; }
    double dockedBottom() const { return fitted().dockedBottom; }
    double transcriptInset() const { return m_composerHeight + fitted().transcriptExtraInset; }

signals:
    void changed();

private:
    Embedding m_embedding = Embedding::Chat;
    double m_width = 0;
    double m_composerHeight = kUnmeasuredComposerHeight;
    PaneRoom m_room = PaneRoom::roomy;
};

} // namespace qv
