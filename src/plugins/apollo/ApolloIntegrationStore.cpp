/*
 * Remembers, for each engine, who owns its Apollo entry and whether it is signed in, and takes the
 * managed entries out on request. The constructor reads the JSON file into m_metadata and m_others
 * and derives m_states from it. The hand-over then walks engines() by index, asking the driver to
 * log out and remove one engine at a time and updating both maps, and saves once at the end. Only
 * m_metadata and m_others reach the file; a failed or notConfigured state lives in memory alone.
 */
#include "plugins/apollo/ApolloIntegrationStore.h"

#include "app/store/JSONCodec.h"
#include "app/store/JSONStoreFile.h"
#include "base/AppFlavor.h"
#include "base/AtomicFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QPointer>

namespace qv {

namespace {

const QString kRemovalFailedText
    = QStringLiteral("Apollo is connected through Quorvantel, but an old managed engine entry could not be removed.");
const QString kSaveFailedText = QStringLiteral("Apollo migration state could not be saved.");

using ApolloFile = ApolloIntegrationStore::FileContent;

Expected<ApolloEngineMetadata, JSONDecodeError> decodeMetadata(const QJsonValue& value)
{
    // toObject gives an empty object for any other kind of value, so the lookups below can run
    // before the isObject test and simply find nothing.
    const QJsonObject object = value.toObject();
    const QJsonValue ownership = object.value(QLatin1String("ownership"));
    const QJsonValue authenticated = object.value(QLatin1String("authenticated"));
    const std::optional<QDateTime> connectedAt = parseISO8601Date(object.value(QLatin1String("connectedAt")).toString());
    // The types are strict: a text "true" for authenticated is refused, as is any ownership word
    // but the two. This keeps the two-way choice below exact, since what is not managed can then
    // only be adopted.
    if (!value.isObject() || !authenticated.isBool() || !connectedAt
        || (ownership.toString() != QLatin1String("managed") && ownership.toString() != QLatin1String("adopted")))
        return unexpected(JSONDecodeError::because(QStringLiteral("an engine entry lacks ownership, authenticated or connectedAt")));
    return ApolloEngineMetadata{ownership.toString() == QLatin1String("managed") ? PluginConfigurationOwnership::managed
                                                                                 : PluginConfigurationOwnership::adopted,
                                authenticated.toBool(), *connectedAt};
}

// The whole file or nothing: one bad engine entry makes all of it unreadable.
Expected<ApolloFile, JSONDecodeError> decodeFile(const QJsonValue& value)
{
    if (!value.isObject())
        return unexpected(JSONDecodeError::because(QStringLiteral("the file is not an object")));
    ApolloFile file;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Keys are compared with the raw values exactly. A key that is no engine is not checked at
        // all but carried in others, so that a later save does not drop it.
        const bool engine = std::any_of(ApolloIntegrationStore::engines().begin(), ApolloIntegrationStore::engines().end(),
                                        [&](CodingAgent e) { return e.rawValue() == it.key(); });
        if (!engine) {
            file.others.insert(it.key(), it.value());
            continue;
        }
        auto metadata = decodeMetadata(it.value());
        // The failing key is added to the error, so the reader learns which engine's entry was
        // refused.
        if (!metadata)
            return unexpected(metadata.error().inKey(it.key()));
        file.metadata.insert(it.key(), *metadata);
    }
    return file;
}

JSONStoreFile storeFile(const QString& folder)
{
    return JSONStoreFile{QUrl::fromLocalFile(QDir(folder).filePath(QString::fromLatin1(ApolloIntegrationStore::kFileName))),
                         QStringLiteral("apollo connections")};
}

} // namespace

const QList<CodingAgent>& ApolloIntegrationStore::engines()
{
    static const QList<CodingAgent> list{CodingAgent::claude, CodingAgent::codex};
    return list;
}

ApolloIntegrationStore::ApolloIntegrationStore(std::optional<QString> folder, std::shared_ptr<ApolloCLIDriving> driver, QObject* parent)
    : QObject(parent)
    , m_driver(driver ? std::move(driver) : std::make_shared<ApolloCLIDriver>())
{
    if (folder) {
        m_folder = *folder;
    } else if (const auto data = AppFlavor::current().supportDirectory()) {
        m_folder = *data;
    }
    // A file that does not decode is set aside before the hand-over can write over it.
    auto loaded = storeFile(m_folder).loadDocument<ApolloFile>(&decodeFile);
    // Without a document both members stay empty, and each engine below starts as checking.
    if (loaded.document) {
        m_metadata = std::move(loaded.document->metadata);
        m_others = std::move(loaded.document->others);
    }
    // Derives the starting states. A file with only a claude entry, adopted and with authenticated
    // false, gives claude signInRequired(adopted) and codex checking.
    for (CodingAgent engine : engines()) {
        const auto entry = m_metadata.constFind(engine.rawValue());
        m_states.insert(engine.rawValue(), entry == m_metadata.cend() ? ApolloEngineConnection::checking()
                                           : entry->authenticated   ? ApolloEngineConnection::connected(entry->ownership)
                                                                    : ApolloEngineConnection::signInRequired(entry->ownership));
    }
}

ApolloIntegrationStore& ApolloIntegrationStore::shared()
{
    // Allocated once and never deleted, so its destructor does not run during static teardown at
    // exit.
    static ApolloIntegrationStore* store = new ApolloIntegrationStore();
    return *store;
}

ApolloEngineConnection ApolloIntegrationStore::state(CodingAgent engine) const
{
    return m_states.value(engine.rawValue(), ApolloEngineConnection::checking());
}

QString ApolloIntegrationStore::filePath() const
{
    return storeFile(m_folder).path();
}

std::optional<ApolloIntegrationStore::FileContent> ApolloIntegrationStore::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // An array parses without error but is passed on as a null value, which decodeFile refuses
    // like any other non-object.
    auto file = decodeFile(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    return file ? std::optional(std::move(*file)) : std::nullopt;
}

QByteArray ApolloIntegrationStore::encode(const QMap<QString, ApolloEngineMetadata>& metadata, const QJsonObject& others)
{
    // A QJsonObject keeps its members sorted, so every level is written in key order.
    QJsonObject object = others;
    // Engine entries go in after the others, so on an equal key the engine's entry wins. Content
    // from decodeFile has no such clash, as it puts each key in one of the two.
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        object.insert(it.key(), QJsonObject{{QStringLiteral("authenticated"), it->authenticated},
                                            {QStringLiteral("connectedAt"), iso8601DateText(it->connectedAt)},
                                            {QStringLiteral("ownership"), it->ownership == PluginConfigurationOwnership::managed
                                                                              ? QStringLiteral("managed")
                                                                              : QStringLiteral("adopted")}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Expected<Ok, QString> ApolloIntegrationStore::save()
{
    // QDir takes an empty path as the working directory, so this stops the save before a file
    // could be written there.
    if (m_folder.isEmpty())
        return unexpected(QStringLiteral("There is no data folder."));
    // The folder has to exist before the atomic write can place a file in it.
    if (auto made = ensureDirectoryPath(m_folder, true); !made)
        return unexpected(made.error().message);
    if (auto saved = saveFileAtomically(filePath(), encode(m_metadata, m_others), FileMode::OwnerOnly); !saved)
        return unexpected(saved.error().message);
    return Ok{};
}

void ApolloIntegrationStore::setState(CodingAgent engine, ApolloEngineConnection state)
{
    // An engine without a stored state counts as checking, as in state(). Setting an equal state
    // emits nothing, so listeners hear of real changes only.
    if (m_states.value(engine.rawValue(), ApolloEngineConnection::checking()) == state)
        return;
    m_states.insert(engine.rawValue(), std::move(state));
    emit statesChanged();
}

void ApolloIntegrationStore::migrateToGateway(std::function<void()> done)
{
    // The callback is put behind a shared pointer because it is handed through nested driver
    // callbacks and must outlive this call.
    migrateFrom(0, std::make_shared<std::function<void()>>(std::move(done)));
}

void ApolloIntegrationStore::migrateFrom(int index, std::shared_ptr<std::function<void()>> done)
{
    // Past the last engine the walk is over. The save runs even when no engine was managed, so the
    // file is rewritten on each hand-over.
    if (index >= engines().size()) {
        if (!save()) {
            for (CodingAgent engine : engines()) {
                const auto entry = m_metadata.constFind(engine.rawValue());
                // An entry still managed here is one whose removal failed, as a successful removal
                // takes it out of the map.
                if (entry != m_metadata.cend() && entry->ownership == PluginConfigurationOwnership::managed)
                    setState(engine, ApolloEngineConnection::failed(kSaveFailedText));
            }
        }
        // Calling an empty std::function throws, so a caller may pass none.
        if (*done)
            (*done)();
        return;
    }
    const CodingAgent engine = engines().at(index);
    const auto entry = m_metadata.constFind(engine.rawValue());
    // Adopted and unknown engines are passed over without a driver call. The recursion goes at
    // most as deep as the engine list is long.
    if (entry == m_metadata.cend() || entry->ownership != PluginConfigurationOwnership::managed)
        return migrateFrom(index + 1, done);
    // The driver's answers may come after the store is gone. The chain then stops at the next
    // check, without a save and without calling done.
    QPointer<ApolloIntegrationStore> self(this);
    // One engine at a time: the logout, then the removal, then the next engine.
    m_driver->disconnect(engine, this, [self, engine, index, done](std::optional<ApolloIntegrationError>) {
        if (!self)
            return;
        // The logout's result is not looked at: the removal follows either way.
        self->m_driver->remove(engine, self, [self, engine, index, done](std::optional<ApolloIntegrationError> failure) {
            if (!self)
                return;
            // A failed removal leaves the entry in m_metadata, so the file keeps naming it managed
            // and a later hand-over tries it again.
            if (failure) {
                self->setState(engine, ApolloEngineConnection::failed(kRemovalFailedText));
            } else {
                // The entry goes before the state changes, so a slot directly connected to
                // statesChanged already sees metadata() without it.
                self->m_metadata.remove(engine.rawValue());
                self->setState(engine, ApolloEngineConnection::notConfigured());
            }
            self->migrateFrom(index + 1, done);
        });
    });
}

} // namespace qv
