/*
 * Holds the saved prompts in memory and turns each accepted change into a checked edit followed by
 * a background write of the whole list. add, update and remove share one path: refusals first,
 * then a copy of the old list, the edit, promptsChanged and save. save hands a snapshot and the
 * old list to the queue; finishSave, reached through the link, keeps the edit or puts the old list
 * back. m_saving stays set between those two and turns away other changes, so one old list is
 * enough to undo with.
 */
#include "prompts/PromptLibraryStore.h"

#include "telemetry/Perf.h"

#include <QCollator>

#include <algorithm>

namespace qv {

namespace {

const QString kReadOnlyRefusal = QStringLiteral("This prompt library was created by a newer Quorvantel One and cannot be changed here.");
const QString kNewerFileProblem = QStringLiteral("prompts.json was written by a newer Quorvantel One and is read-only here.");
const QString kBusyRefusal = QStringLiteral("Your last change is still being saved. Try again in a moment.");

// 12:00:05.900 at UTC+2 becomes 10:00:05 UTC, so two changes within one second carry equal times
// and sortPrompts falls back to their titles.
QDateTime wholeSecond(const QDateTime& now)
{
    // The file keeps whole seconds; holding the same value in memory keeps the order the
    // user sees now the one they see after a restart.
    const QDateTime utc = now.toUTC();
    return QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

PromptLibraryStore::PromptLibraryStore(const QUrl& fileURL, PromptLibraryWriter writer, QObject* parent)
    : QObject(parent)
    , m_file{fileURL, QStringLiteral("prompts")}
    , m_writer(std::move(writer))
    , m_link(std::make_shared<QueuedLink<PromptLibraryStore>>(this))
    , m_queue("qvone.prompts.save")
{
    // The default writer captures its own copy of m_file because it runs on the save queue and may
    // still be running when the store is gone.
    if (!m_writer) {
        m_writer = [file = m_file](const PromptLibraryDocument& document) {
            return file.saveDocument(document, {}, true);
        };
    }

    const PerfToken token = Perf::begin(PerfSignpostID::storeLoad);
    JSONStoreDocumentLoad<PromptLibraryDocument> load = m_file.loadDocument<PromptLibraryDocument>();
    if (load.document) {
        m_prompts = std::move(load.document->prompts);
        // A newer file still shows its prompts, but a save would stamp it with this build's schema
        // and drop any field fromJSON does not read, so changes are turned off.
        if (load.document->schemaVersion > PromptLibraryDocument::kCurrentSchema) {
            m_isReadOnly = true;
            m_lastPersistenceError = kNewerFileProblem;
        }
    } else {
        m_lastPersistenceError = load.problem;
        // A file that could not be moved aside still holds whatever the user had; a save
        // would replace it with this empty library, so nothing is written over it.
        if (load.outcome == JSONStoreOutcome::unreadable && !load.backupURL)
            m_isReadOnly = true;
    }
    sortPrompts();
    Perf::end(token, {{QStringLiteral("name"), m_file.name},
                      {QStringLiteral("count"), static_cast<qint64>(m_prompts.size())},
                      {QStringLiteral("outcome"), rawValue(load.outcome)}});
}

PromptLibraryStore::~PromptLibraryStore()
{
    // A save still running finishes on its own thread; its answer is dropped.
    m_link->clear();
}

QString PromptLibraryStore::foldedTitle(const QString& title)
{
    // Form D splits an accented letter into a base letter and its marks, which the loop then
    // drops: "Résumé" and "RESUME" both end as "resume". A composed é counts as a letter and would
    // pass the filter.
    const QString decomposed = title.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing)
            continue;
        kept.append(c);
    }
    return kept.toCaseFolded();
}

std::optional<PromptLibraryError> PromptLibraryStore::refuseChange() const
{
    // Read-only is set only in the constructor and lasts as long as the store, while busy ends
    // with finishSave.
    if (m_isReadOnly)
        return PromptLibraryError{kReadOnlyRefusal};
    if (m_saving)
        return PromptLibraryError{kBusyRefusal};
    return std::nullopt;
}

// `except` is the prompt being updated. Without it, saving a prompt under its own title, or
// changing only the title's case, would be refused as a duplicate.
std::optional<PromptLibraryError> PromptLibraryStore::ensureUniqueTitle(const QString& title, const std::optional<QUuid>& except) const
{
    const QString folded = foldedTitle(title);
    for (const SavedPrompt& prompt : m_prompts) {
        if (except && prompt.id == *except)
            continue;
        if (foldedTitle(prompt.title) == folded)
            return PromptLibraryError{QStringLiteral("A prompt named %1 already exists.").arg(title)};
    }
    return std::nullopt;
}

void PromptLibraryStore::sortPrompts()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal times fall back to the title, compared in locale order with case ignored. The stable
    // sort leaves prompts that tie on both where they were, so sorting again does not shuffle
    // them.
    std::stable_sort(m_prompts.begin(), m_prompts.end(), [&](const SavedPrompt& a, const SavedPrompt& b) {
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt > b.updatedAt;
        return collator.compare(a.title, b.title) < 0;
    });
}

Expected<SavedPrompt, PromptLibraryError> PromptLibraryStore::add(const QString& title, const QString& content, const QDateTime& now,
                                                                  SaveReply reply)
{
    if (auto refusal = refuseChange())
        return unexpected(*refusal);
    // With 499 prompts one more fits; with 500 the add is refused. update has no such test because
    // it adds no row.
    if (m_prompts.size() >= kPromptLimit)
        return unexpected(PromptLibraryError{QStringLiteral("The prompt library can hold up to %1 prompts.").arg(kPromptLimit)});
    auto valid = SavedPrompt::validate(title, content);
    if (!valid)
        return unexpected(valid.error());
    if (auto taken = ensureUniqueTitle(valid->title, std::nullopt))
        return unexpected(*taken);

    SavedPrompt prompt = SavedPrompt::make(valid->title, valid->content, wholeSecond(now));
    // The copy must come before the edit, as it is what a failed save restores. It is cheap, since
    // QList shares its data until one side changes.
    QList<SavedPrompt> previous = m_prompts;
    m_prompts.append(prompt);
    sortPrompts();
    emit promptsChanged();
    save(std::move(previous), std::move(reply));
    return prompt;
}

Expected<Ok, PromptLibraryError> PromptLibraryStore::update(const QUuid& id, const QString& title, const QString& content,
                                                            const QDateTime& now, SaveReply reply)
{
    if (auto refusal = refuseChange())
        return unexpected(*refusal);
    const auto found = std::find_if(m_prompts.cbegin(), m_prompts.cend(), [&](const SavedPrompt& p) { return p.id == id; });
    if (found == m_prompts.cend())
        return unexpected(PromptLibraryError{QStringLiteral("That prompt is no longer in the library.")});
    // An index is kept rather than the iterator: once `previous` shares the list, m_prompts[index]
    // detaches it, and the iterator would still point into the old data.
    const qsizetype index = found - m_prompts.cbegin();
    auto valid = SavedPrompt::validate(title, content);
    if (!valid)
        return unexpected(valid.error());
    if (auto taken = ensureUniqueTitle(valid->title, id))
        return unexpected(*taken);

    QList<SavedPrompt> previous = m_prompts;
    SavedPrompt& prompt = m_prompts[index];
    prompt.title = valid->title;
    prompt.content = valid->content;
    prompt.updatedAt = wholeSecond(now);
    // `prompt` may refer to another row after the sort, so all its fields are set before it.
    sortPrompts();
    emit promptsChanged();
    save(std::move(previous), std::move(reply));
    return Ok{};
}

Expected<Ok, PromptLibraryError> PromptLibraryStore::remove(const QUuid& id, SaveReply reply)
{
    if (auto refusal = refuseChange())
        return unexpected(*refusal);
    QList<SavedPrompt> previous = m_prompts;
    // For an id that is not held, reply runs inside this call, so the caller must have its state
    // ready before calling. A read-only or busy store has already refused by now, even for such an
    // id.
    if (m_prompts.removeIf([&](const SavedPrompt& p) { return p.id == id; }) == 0) {
        if (reply)
            reply(std::nullopt);
        return Ok{};
    }
    emit promptsChanged();
    save(std::move(previous), std::move(reply));
    return Ok{};
}

void PromptLibraryStore::save(QList<SavedPrompt> previous, SaveReply reply)
{
    m_saving = true;
    emit isSavingChanged();
    // The document is a snapshot: the job works on its own copies and does not touch the store's
    // members from the queue's thread.
    PromptLibraryDocument document{PromptLibraryDocument::kCurrentSchema, m_prompts};
    m_queue.async([link = m_link, writer = m_writer, document = std::move(document), previous = std::move(previous),
                   reply = std::move(reply)]() mutable {
        const PerfToken token = Perf::begin(PerfSignpostID::storeSave);
        Expected<qint64, SaveError> written = writer(document);
        Perf::count(PerfCounter::storeSaves, 1);
        if (written) {
            Perf::count(PerfCounter::storeBytesWritten, written.value());
            Perf::end(token, {{QStringLiteral("name"), QStringLiteral("prompts")}, {QStringLiteral("bytes"), written.value()}});
        } else {
            Perf::end(token, {});
        }
        link->post([written = std::move(written), previous = std::move(previous), reply = std::move(reply)](PromptLibraryStore& store) mutable {
            store.finishSave(written, std::move(previous), reply);
        });
    });
}

void PromptLibraryStore::finishSave(const Expected<qint64, SaveError>& written, QList<SavedPrompt> previous, const SaveReply& reply)
{
    std::optional<PromptLibraryError> failure;
    if (written) {
        // Success also clears a problem left over from loading. The newer-file text stays, since a
        // read-only store starts no save.
        setLastPersistenceError(std::nullopt);
    } else {
        failure = PromptLibraryError{QStringLiteral("Couldn't save your prompts: ") + written.error().message};
        m_prompts = std::move(previous);
        emit promptsChanged();
        setLastPersistenceError(failure->message);
    }
    // The flag drops after the list is settled and before the reply, so a reply sees the final
    // list and can start the next change.
    m_saving = false;
    emit isSavingChanged();
    if (reply)
        reply(failure);
}

void PromptLibraryStore::setLastPersistenceError(std::optional<QString> text)
{
    if (m_lastPersistenceError == text)
        return;
    m_lastPersistenceError = std::move(text);
    emit lastPersistenceErrorChanged();
}

} // namespace qv
