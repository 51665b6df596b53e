#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace qv {

// One skill an agent wrote for itself: a folder under skills/ in its home holding a SKILL.md,
// a Markdown text that may open with a block of "key: value" lines between two "---" lines.
// The application reads name, description, uses, last_used and last_outcome from that block
// and rewrites it when the agent reports a use; any other key is kept.
struct LearnedSkill {
    using Fields = QMap<QString, QString>;

    QString id;          // the folder's name
    QString name;        // front-matter name, else the folder's name
    QString description; // front-matter description, else empty
    QString url;         // the SKILL.md path
    QDateTime updatedAt; // SKILL.md's modification time; distantPast() when unreadable
    QString source;      // the whole SKILL.md text as read
    QString markdown;    // the body, without the front matter
    qint64 uses = 0;
    std::optional<QDateTime> lastUsed;
    std::optional<QString> lastOutcome;

    bool operator==(const LearnedSkill&) const = default;

    // None when folder/SKILL.md cannot be read as UTF-8 text.
    static std::optional<LearnedSkill> scanSkills(const QString& folder);
    static Fields parseFrontMatter(const QString& text);
    static QString stripFrontMatter(const QString& text);
    // The body under a front matter built from the fields: the five known keys first, then
    // the others in ascending order; empty values are left out. Every value is written
    // between double quotes with its line breaks turned into spaces, so an agent's text can
    // neither add a key nor close the block, and reading strips the quotes again.
    static QString renderFrontMatter(const QString& text, const Fields& fields);

    // The value as written: carriage return, line feed, next line and the line and paragraph
    // separators each become a space.
    static QString singleLine(QString value);
    // An optional sign and decimal digits within 64 bits; anything else is 0.
    static qint64 parseUses(const QString& value);
    // The count after one more use; the largest count stays where it is.
    static qint64 nextUses(qint64 uses);
    static QDateTime distantPast();
};

} // namespace qv
