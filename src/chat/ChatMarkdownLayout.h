#pragma once

#include "chat/ChatMarkdownModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace qv {

// Places a markdown view's segments one under the other and lists only those near the part
// of the view in sight, so an answer of thousands of segments makes and draws a screenful of
// them. A segment's height is the one its view last reported; one never shown is estimated
// from its text and the fonts' sizes, and its estimate is replaced once it is shown. When a
// segment above the part in sight changes height, `shifted` says by how much, so the owner
// can keep what the user sees in place.
//
// The rows are the source's rows in the window, in order, with the source's roles and two of
// their own: "segmentRow" (the source row) and "segmentTop" (where the segment starts in the view).
class ChatMarkdownLayout : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatMarkdownModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal spacing MEMBER m_spacing WRITE setSpacing NOTIFY metricsChanged)
    // The part of the view in sight, in its coordinates (an infinite height: all of it), and
    // how far beyond it on each side segments are still made.
    Q_PROPERTY(qreal viewportTop READ viewportTop WRITE setViewportTop NOTIFY viewportChanged)
    Q_PROPERTY(qreal viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportChanged)
    Q_PROPERTY(qreal overscan MEMBER m_overscan WRITE setOverscan NOTIFY viewportChanged)
    // Line heights and average character widths of the body text and of code, for estimates.
    Q_PROPERTY(qreal textLineHeight MEMBER m_textLine WRITE setTextLineHeight NOTIFY metricsChanged)
    Q_PROPERTY(qreal textCharWidth MEMBER m_textChar WRITE setTextCharWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal codeLineHeight MEMBER m_codeLine WRITE setCodeLineHeight NOTIFY metricsChanged)
    Q_PROPERTY(qreal codeCharWidth MEMBER m_codeChar WRITE setCodeCharWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentHeightChanged)
    // The source rows in the window: from `firstSegment`, `windowCount` of them.
    Q_PROPERTY(int firstSegment READ firstSegment NOTIFY windowChanged)
    Q_PROPERTY(int windowCount READ windowCount NOTIFY windowChanged)
public:
    explicit ChatMarkdownLayout(QObject* parent = nullptr);
    ~ChatMarkdownLayout() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatMarkdownModel* source() const { return m_source; }
    void setSource(ChatMarkdownModel* source);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    void setSpacing(qreal spacing);
    qreal viewportTop() const { return m_viewportTop; }
    void setViewportTop(qreal top);
    qreal viewportHeight() const { return m_viewportHeight; }
    void setViewportHeight(qreal height);
    void setOverscan(qreal overscan);
    void setTextLineHeight(qreal height);
    void setTextCharWidth(qreal width);
    void setCodeLineHeight(qreal height);
    void setCodeCharWidth(qreal width);

    qreal contentHeight() const;
    int firstSegment() const { return int(m_first); }
    int windowCount() const { return int(m_last - m_first); }

    // What a segment's view measured; later estimates leave it alone until its content
    // changes while it is out of the window.
    Q_INVOKABLE void setMeasuredHeight(int segment, qreal height);
    Q_INVOKABLE qreal topOf(int segment) const;
    Q_INVOKABLE qreal heightOf(int segment) const;

signals:
    void sourceChanged();
    void metricsChanged();
    void viewportChanged();
    void contentHeightChanged();
    void windowChanged();
    // Segments above the part in sight grew by `delta` (shrank, when negative).
    void shifted(qreal delta);

private:
    struct Entry {
        qreal height = 0;
        bool measured = false;
    };
    enum Role { SegmentRole = Qt::UserRole + 1000, TopRole };

    qreal estimate(qsizetype segment) const;
    // Sets a font metric; the estimates of segments not measured follow it.
    void setMetric(qreal& member, qreal value);
    void reestimate(qsizetype from, qsizetype to, bool keepMeasured);
    void invalidateTops(qsizetype from);
    void updateTops() const;
    // Moves the window to the segments near the part in sight, now or (from a view's own
    // report, which must not delete that view) on the next turn of the event loop.
    void relayout();
    void scheduleRelayout();
    void emitTops();
    void resetAll();
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<ChatMarkdownModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<Entry> m_entries;
    // Where each segment starts, valid up to m_topsValid (one more entry than segments).
    mutable QList<qreal> m_tops;
    mutable qsizetype m_topsValid = 0;
    // The window, and the tops its rows were last announced with.
    qsizetype m_first = 0;
    qsizetype m_last = 0;
    QList<qreal> m_shownTops;
    bool m_relayoutPending = false;
    qreal m_pendingShift = 0;
    bool m_resetOnRemove = false;
    qreal m_lastContentHeight = -1;

    qreal m_width = 0;
    qreal m_spacing = 8;
    qreal m_viewportTop = 0;
    qreal m_viewportHeight = std::numeric_limits<qreal>::infinity();
    qreal m_overscan = 800;
    qreal m_textLine = 20;
    qreal m_textChar = 7;
    qreal m_codeLine = 17;
    qreal m_codeChar = 7.5;
};

} // namespace qv
