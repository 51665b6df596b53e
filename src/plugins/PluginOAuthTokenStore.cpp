#include "PluginOAuthTokenStore.h"

#include "base/AppFlavor.h"
#include "plugins/PluginConnection.h"
#include "plugins/PluginID.h"
#include "plugins/PluginSealedRecord.h"

#include <array>

namespace qv {

namespace {

// The slot of a hosted-sign-in plugin among the shared stores; none for every other text.
std::optional<size_t> hostedIndex(const QString& pluginID)
{
    const auto id = pluginIDFromRawValue(pluginID);
    if (!id || pluginConnectKind(pluginID) != PluginConnectKind::hostedSignIn)
        return std::nullopt;
    return size_t(*id);
}

} // namespace

PluginOAuthTokenStore::PluginOAuthTokenStore(const QUrl& directory, const QString& name)
    : m_file{directory, name}
{
    auto loaded = loadPluginSealedRecord(m_file);
    m_token = std::move(loaded.document);
    m_loadWasDamaged = loaded.damaged;
    m_readOnly = loaded.readOnly;
}

std::optional<QString> PluginOAuthTokenStore::baseName(const QString& pluginID)
{
    if (!hostedIndex(pluginID))
        return std::nullopt;
    return pluginID + QStringLiteral("_gateway_oauth");
}

std::shared_ptr<PluginOAuthTokenStore> PluginOAuthTokenStore::forPlugin(const QString& pluginID)
{
    static std::array<std::once_flag, kPluginIDCount> once;
    static std::array<std::shared_ptr<PluginOAuthTokenStore>, kPluginIDCount> stores;
    const auto index = hostedIndex(pluginID);
    if (!index)
        return nullptr;
    std::call_once(once[*index], [&] {
        const auto folder = AppFlavor::current().supportDirectory();
        if (!folder)
            return;
        stores[*index] = std::make_shared<PluginOAuthTokenStore>(QUrl::fromLocalFile(*folder), *baseName(pluginID));
    });
    return stores[*index];
}

void PluginOAuthTokenStore::save(const PluginOAuthAccessToken& token)
{
    std::lock_guard lock(m_mutex);
    m_token = token;
    // The authoriser keeps working from memory; the next save retries.
    if (!writableLocked()) {
        m_saveFailure = QStringLiteral("the damaged sign-in file could not be moved aside");
        return;
    }
    const Expected<Ok, SealedFileError> saved = m_file.save(token);
    m_saveFailure = saved ? std::nullopt : std::optional<QString>(saved.error().message);
}

std::optional<QString> PluginOAuthTokenStore::saveFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_saveFailure;
}

std::optional<PluginOAuthAccessToken> PluginOAuthTokenStore::load() const
{
    std::lock_guard lock(m_mutex);
    return m_token;
}

void PluginOAuthTokenStore::clear()
{
    (void)remove();
}

Expected<Ok, SealedFileError> PluginOAuthTokenStore::remove()
{
    std::lock_guard lock(m_mutex);
    m_token.reset();
    m_saveFailure.reset();
    if (!writableLocked())
        return Ok{};
    return m_file.remove();
}

bool PluginOAuthTokenStore::loadWasDamaged() const
{
    std::lock_guard lock(m_mutex);
    return m_loadWasDamaged;
}

bool PluginOAuthTokenStore::isReadOnly() const
{
    std::lock_guard lock(m_mutex);
    return m_readOnly;
}

bool PluginOAuthTokenStore::writableLocked()
{
    if (m_readOnly && pluginSealedRecordWritableAgain(m_file))
        m_readOnly = false;
    return !m_readOnly;
}

} // namespace qv
