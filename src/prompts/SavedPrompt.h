#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

namespace qv {

// The library's one error: every refusal and failure carries the text the user sees.
struct PromptLibraryError {
    QString message;

    QString description() const { return message; }
    friend bool operator==(const PromptLibraryError&, const PromptLibraryError&) = default;
};

// One saved prompt: a named text the user keeps to reuse.
struct SavedPrompt {
    static constexpr qsizetype kTitleLimit = 120;
    static constexpr qsizetype kContentLimit = 50000;

    QUuid id;
    QString title;   // stored trimmed
    QString content; // stored exactly as entered
    QDateTime createdAt;
    QDateTime updatedAt;

    // A fresh record with a random id; `updatedAt` takes `createdAt` unless given.
    static SavedPrompt make(QString title, QString content, const QDateTime& createdAt, QDateTime updatedAt = {});

    struct Validated {
        QString title;   // trimmed
        QString content; // untouched
    };
    // The library's rules for a new or edited prompt, first failure reported.
    static Expected<Validated, PromptLibraryError> validate(const QString& title, const QString& content);

    static Expected<SavedPrompt, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    friend bool operator==(const SavedPrompt&, const SavedPrompt&) = default;
};

// The content of "prompts.json".
struct PromptLibraryDocument {
    static constexpr int kCurrentSchema = 1;

    int schemaVersion = kCurrentSchema;
    QList<SavedPrompt> prompts;

    static Expected<PromptLibraryDocument, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    friend bool operator==(const PromptLibraryDocument&, const PromptLibraryDocument&) = default;
};

// Text trimmed of Unicode white space and line breaks at both ends.
QString trimmedPromptText(const QString& text);

} // namespace qv
