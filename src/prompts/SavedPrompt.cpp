/*
 * Checks and builds prompts and converts them to and from JSON. Text given to the store passes
 * validate before it reaches make or an existing prompt. Prompts read from the file go through
 * fromJSON, which does not call validate, so the length limits are applied on a change and not
 * while reading.
 */
#include "prompts/SavedPrompt.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "base/GraphemeText.h"

#include <QLocale>

namespace qv {

QString trimmedPromptText(const QString& text)
{
    // QChar::isSpace, which trimmed() applies, is every Unicode white space and line break.
    return text.trimmed();
}

SavedPrompt SavedPrompt::make(QString title, QString content, const QDateTime& createdAt, QDateTime updatedAt)
{
    SavedPrompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.title = std::move(title);
    prompt.content = std::move(content);
    prompt.createdAt = createdAt;
    // Without a valid updatedAt both times start equal, so a new prompt sorts by its creation time
    // until it is first edited.
    prompt.updatedAt = updatedAt.isValid() ? std::move(updatedAt) : createdAt;
    return prompt;
}

Expected<SavedPrompt::Validated, PromptLibraryError> SavedPrompt::validate(const QString& title, const QString& content)
{
    // "  Daily plan " is counted and kept as "Daily plan". The content is trimmed only for the
    // emptiness test and is answered with its spaces and line breaks intact.
    const QString trimmedTitle = trimmedPromptText(title);
    if (trimmedTitle.isEmpty())
        return unexpected(PromptLibraryError{QStringLiteral("A prompt needs a name.")});
    if (GraphemeText::count(trimmedTitle) > kTitleLimit)
        return unexpected(PromptLibraryError{QStringLiteral("Prompt names can be at most %1 characters.").arg(kTitleLimit)});
    if (trimmedPromptText(content).isEmpty())
        return unexpected(PromptLibraryError{QStringLiteral("Add the prompt you want to save.")});
    // Counting stops being worth it only past the limit's UTF-16 bound: a grapheme is at
    // least one unit, so a text no longer than the limit in units always passes.
    if (content.size() > kContentLimit && GraphemeText::count(content) > kContentLimit)
        return unexpected(PromptLibraryError{QStringLiteral("Prompts can be at most %1 characters.")
                                                 .arg(QLocale::system().toString(static_cast<qlonglong>(kContentLimit)))});
    return Validated{trimmedTitle, content};
}

Expected<SavedPrompt, JSONDecodeError> SavedPrompt::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    SavedPrompt prompt;
    prompt.id = r.required<QUuid>(u"id");
    prompt.title = r.required<QString>(u"title");
    prompt.content = r.required<QString>(u"content");
    prompt.createdAt = r.required<QDateTime>(u"createdAt");
    prompt.updatedAt = r.required<QDateTime>(u"updatedAt");
    // The fields are read with no check between them; the reader answers for all of them here.
    return r.result(std::move(prompt));
}

QJsonValue SavedPrompt::toJSON() const
{
    // The keys must stay the same as those fromJSON requires, or a saved file could not be read
    // back.
    JSONObjectWriter w;
    w.set(u"content", content);
    w.set(u"createdAt", createdAt);
    w.set(u"id", id);
    w.set(u"title", title);
    w.set(u"updatedAt", updatedAt);
    return w;
}

Expected<PromptLibraryDocument, JSONDecodeError> PromptLibraryDocument::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    PromptLibraryDocument document;
    // A newer version is not refused here: the store compares the number after loading, keeps the
    // prompts on show and turns read-only.
    document.schemaVersion = r.required<int>(u"schemaVersion");
    document.prompts = r.required<QList<SavedPrompt>>(u"prompts");
    return r.result(std::move(document));
}

QJsonValue PromptLibraryDocument::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"prompts", prompts);
    w.set(u"schemaVersion", schemaVersion);
    return w;
}

} // namespace qv
