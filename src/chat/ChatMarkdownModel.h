#pragma once

#include "chat/ChatMarkdownDocument.h"
#include "chat/MarkdownRenderCache.h"

#include <QAbstractListModel>
#include <QColor>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTextDocument;

namespace qv {

// The segments a markdown view stacks, by position: each run of consecutive text blocks is
// one segment drawn as one selectable document, and each code block and media card is one
// of its own, as is a block whose text is too long to lay out as Markdown (a pasted log),
// which is shown as plain text. While an answer streams, segments before the first changed block are left
// alone (no signal, so their views keep selection and state); from there on rows are
// updated in place, then removed or added at the end.
class ChatMarkdownModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Paragraphs and list items take this colour when it is valid (headings, quotes, markers
    // and code keep theirs).
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY styleChanged)
    Q_PROPERTY(QColor primaryColor MEMBER m_primary WRITE setPrimaryColor NOTIFY styleChanged)
    Q_PROPERTY(QColor secondaryColor MEMBER m_secondary WRITE setSecondaryColor NOTIFY styleChanged)
    Q_PROPERTY(QColor strokeColor MEMBER m_stroke WRITE setStrokeColor NOTIFY styleChanged)
    Q_PROPERTY(QColor separatorColor MEMBER m_separator WRITE setSeparatorColor NOTIFY styleChanged)
    Q_PROPERTY(QColor linkColor MEMBER m_link WRITE setLinkColor NOTIFY styleChanged)
    Q_PROPERTY(QString fontFamily MEMBER m_family WRITE setFontFamily NOTIFY styleChanged)
    Q_PROPERTY(QString monospaceFamily MEMBER m_mono WRITE setMonospaceFamily NOTIFY styleChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "text", "code", "media" or "large"
        RevisionRole, // grows whenever the segment's content or style changes
        LanguageRole, // a code block's label: its language, or "code"; "text" for a large text
        CodeRole, // a code block's text, or a large block's whole text
        MediaUrlRole, // a media card's address
        MediaKindRole, // "image", "video" or "file"
        MediaTitleRole,
        MediaRemoteRole, // the address is a web address
        MediaLocalPathRole, // a file address's local path, else ""
        AccessibleTextRole, // "Image ", "Video " or "File " and the title
        PlainTextRole, // a text segment's plain text
        SizeRole, // a large block's size, as "312 KB"
    };
    // A block whose text is longer than this many UTF-8 bytes is shown as plain text.
    static constexpr qint64 kLargeBlockBytes = 262'144;
    Q_ENUM(Role)

    explicit ChatMarkdownModel(QObject* parent = nullptr);
    ~ChatMarkdownModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    void setPrimaryColor(const QColor& color);
    void setSecondaryColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    void setSeparatorColor(const QColor& color);
    void setLinkColor(const QColor& color);
    void setFontFamily(const QString& family);
    void setMonospaceFamily(const QString& family);

    // Writes a text segment into a view's document; anything else leaves it empty.
    Q_INVOKABLE void render(QQuickTextDocument* target, int row);
    // The quote bars and rule lines of a rendered text segment (chatMarkdownDecorations).
    Q_INVOKABLE QVariantList decorations(QQuickTextDocument* target) const;
    // The same into a new document, for callers without a view.
    std::unique_ptr<QTextDocument> buildDocument(int row);

    const MarkdownRenderCache& cache() const { return m_cache; }
    ChatMarkdownStyle style() const;

signals:
    void textChanged();
    void styleChanged();

private:
    struct Segment {
        enum class Kind { text, code, media, large };
        Kind kind = Kind::text;
        qsizetype firstBlock = 0;
        qsizetype blockCount = 0;
        quint64 revision = 0;
        // A text run's revision before this one and how many of its leading blocks are the
        // same in both, so a document showing that revision is rebuilt only after them.
        quint64 previousRevision = 0;
        qsizetype stableBlocks = 0;
        // A large block's size in UTF-8 bytes.
        qint64 bytes = 0;
    };
    // What a document was last written from: this model, the segment's first block and its
    // revision.
    QString renderStamp(const Segment& segment, quint64 revision) const;

    static bool isLargeBlock(const MarkdownBlock& block);
    static QString largeBlockText(const MarkdownBlock& block);
    // Cuts blocks from `from` on into segments after those already in `segments`.
    static void appendSegments(QList<Segment>& segments, const QList<MarkdownBlock>& blocks, qsizetype from);
    void restyle();
    void setStyleColor(QColor& member, const QColor& color);

    QString m_text;
    MarkdownRenderCache m_cache;
    QList<Segment> m_segments;
    quint64 m_nextRevision = 1;
    QColor m_textColor;
    QColor m_primary{Qt::black};
    QColor m_secondary{Qt::darkGray};
    QColor m_stroke{Qt::gray};
    QColor m_separator{Qt::lightGray};
    QColor m_link{Qt::blue};
    QString m_family;
    QString m_mono;
};

} // namespace qv
