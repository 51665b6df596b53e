#pragma once

#include "app/store/SealedFileError.h"
#include "app/store/SealedJSONFile.h"
#include "base/Expected.h"
#include "plugins/PluginOAuthAccessToken.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace qv {

// The sealed access token of one hosted plugin ("<id>_gateway_oauth.key" and ".enc"). It
// is the token storage of that plugin's OAuth authoriser: `save`, `load` and `clear` never
// fail towards it; `load` answers from memory and never touches the disk. The file is read
// once, when the store is made. Every operation holds the store's mutex for its whole run,
// file work included, so the authoriser's threads and the main thread never interleave on
// the two files. The store never looks at expiry and never refreshes.
//
// A damaged token file is set aside by the load, never deleted. When it cannot be set
// aside the store is read-only: tokens are kept in memory but nothing is written or
// removed until a later operation manages to move the file out of the way.
class PluginOAuthTokenStore {
public:
    PluginOAuthTokenStore(const QUrl& directory, const QString& name);
    PluginOAuthTokenStore(const PluginOAuthTokenStore&) = delete;
    PluginOAuthTokenStore& operator=(const PluginOAuthTokenStore&) = delete;

    // The shared store of one of the seven hosted-sign-in plugins, made once each (safely
    // under concurrent first use) in the data folder; none for any other id, for a text
    // that names no plugin, and when this flavour has no data folder.
    static std::shared_ptr<PluginOAuthTokenStore> forPlugin(const QString& pluginID);
    // "<id>_gateway_oauth" for a hosted-sign-in plugin, none for the rest.
    static std::optional<QString> baseName(const QString& pluginID);

    void save(const PluginOAuthAccessToken& token);
    std::optional<PluginOAuthAccessToken> load() const;
    void clear();
    // `clear` for callers that must know whether the files really went: the record is
    // forgotten either way. A read-only store removes nothing and answers success, since
    // what remains is a damaged file that cannot be read back as a sign-in.
    Expected<Ok, SealedFileError> remove();

    // The token file was there at start-up but could not be read: the plugin needs a new
    // sign-in, and the user should be told why.
    bool loadWasDamaged() const;
    bool isReadOnly() const;
    // Why the last save could not be written, until a later save or removal is; the token
    // then lives in memory only and is gone after a restart.
    std::optional<QString> saveFailure() const;

    const SealedJSONFile<PluginOAuthAccessToken>& file() const { return m_file; }

private:
    bool writableLocked();

    mutable std::mutex m_mutex;
    const SealedJSONFile<PluginOAuthAccessToken> m_file;
    std::optional<PluginOAuthAccessToken> m_token;
    bool m_loadWasDamaged = false;
    bool m_readOnly = false;
    std::optional<QString> m_saveFailure;
};

} // namespace qv
