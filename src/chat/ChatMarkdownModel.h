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
// of its own. While an answer streams, segments before the first changed block are left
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
        KindRole = Qt::UserRole + 1, // "text", "code" or "media"
        RevisionRole, // grows whenever the segment's content or style changes
        LanguageRole, // a code block's label: its language, or "code"
        CodeRole, // a code block's text
        MediaUrlRole, // a media card's address
        MediaKindRole, // "image", "video" or "file"
        MediaTitleRole,
        MediaRemoteRole, // the address is a web address
        MediaLocalPathRole, // a file address's local path, else ""
        AccessibleTextRole, // "Image ", "Video " or "File " and the title
        PlainTextRole, // a text segment's plain text
    };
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
        enum class Kind { text, code, media };
        Kind kind = Kind::text;
        qsizetype firstBlock = 0;
        qsizetype blockCount = 0;
        quint64 revision = 0;
    };

    static QList<Segment> segmentsOf(const QList<MarkdownBlock>& blocks);
    void restyle();
    void setStyleColor(QColor& member, const QColor& color);

    QString m_text;
    MarkdownRenderCache m_cache;
    QList<MarkdownBlock> m_blocks;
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
