#include "LearnedSkill.h"

#include "agents/mind/MindFiles.h"
#include "app/store/JSONCodec.h"
#include "base/TextTrim.h"

#include <QFileInfo>

#include <array>
#include <limits>

namespace qv {

namespace {

const QString kFence = QStringLiteral("---");
const QString kName = QStringLiteral("name");
const QString kDescription = QStringLiteral("description");
const QString kUses = QStringLiteral("uses");
const QString kLastUsed = QStringLiteral("last_used");
const QString kLastOutcome = QStringLiteral("last_outcome");

bool isFence(const QString& line)
{
    return trimmedSpacesAndTabs(line) == kFence;
}

// The quotes keep spaces at the value's ends.
QString quotedValue(const QString& value)
{
    return QLatin1Char('"') + LearnedSkill::singleLine(value) + QLatin1Char('"');
}

} // namespace

LearnedSkill::Fields LearnedSkill::parseFrontMatter(const QString& text)
{
    Fields fields;
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (!isFence(lines.first()))
        return fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (isFence(line))
            break;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = trimmedSpacesAndTabs(line.left(colon));
        QString value = trimmedSpacesAndTabs(line.mid(colon + 1));
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (!key.isEmpty())
            fields.insert(key, value);
    }
    return fields;
}

QString LearnedSkill::stripFrontMatter(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2 || !isFence(lines.first()))
        return text;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!isFence(lines[i]))
            continue;
        return trimmedLineBreaks(lines.mid(i + 1).join(QLatin1Char('\n')));
    }
    return text;
}

QString LearnedSkill::renderFrontMatter(const QString& text, const Fields& fields)
{
    static const std::array<QString, 5> known = {kName, kDescription, kUses, kLastUsed, kLastOutcome};
    QStringList lines{kFence};
    auto add = [&](const QString& key, const QString& value) {
        if (!value.isEmpty())
            lines.append(key + QStringLiteral(": ") + quotedValue(value));
    };
    for (const QString& key : known)
        add(key, fields.value(key));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            add(it.key(), it.value());
    }
    lines.append(kFence);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + stripFrontMatter(text);
}

QString LearnedSkill::singleLine(QString value)
{
    // No line break of any kind may start a line of its own in an editor or a reader of
    // the block.
    for (QChar& c : value) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return value;
}

qint64 LearnedSkill::parseUses(const QString& value)
{
    qsizetype i = (value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i == value.size())
        return 0;
    for (qsizetype j = i; j < value.size(); ++j) {
        if (value[j] < QLatin1Char('0') || value[j] > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok, 10);
    return ok ? n : 0;
}

qint64 LearnedSkill::nextUses(qint64 uses)
{
    return uses == std::numeric_limits<qint64>::max() ? uses : uses + 1;
}

QDateTime LearnedSkill::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

std::optional<LearnedSkill> LearnedSkill::scanSkills(const QString& folder)
{
    const QString path = folder + QStringLiteral("/SKILL.md");
    auto read = readTextFile(path);
    if (!read || !read->exists)
        return std::nullopt;
    const Fields fields = parseFrontMatter(read->text);
    LearnedSkill skill;
    skill.id = QFileInfo(folder).fileName();
    skill.name = fields.contains(kName) ? fields.value(kName) : skill.id;
    skill.description = fields.value(kDescription);
    skill.url = path;
    skill.updatedAt = read->modified.value_or(distantPast());
    skill.source = read->text;
    skill.markdown = stripFrontMatter(read->text);
    skill.uses = parseUses(fields.value(kUses));
    if (fields.contains(kLastUsed))
        skill.lastUsed = parseISO8601Date(fields.value(kLastUsed));
    if (fields.contains(kLastOutcome))
        skill.lastOutcome = fields.value(kLastOutcome);
    return skill;
}

} // namespace qv
