#include "plugins/PluginOAuthTokenStorage.h"
#include "plugins/PluginOAuthTokenStore.h"
#include "plugins/PluginSealedFixtures.h"

#include "app/store/SealedBox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

const QString kBase = QStringLiteral("linear_gateway_oauth");

PluginOAuthAccessToken fullToken()
{
    PluginOAuthAccessToken token;
    token.value = QStringLiteral("at-1");
    token.tokenType = QStringLiteral("Bearer");
    token.scopes = {QStringLiteral("read"), QStringLiteral("write")};
    token.refreshToken = QStringLiteral("rt-1");
    token.expiresAt = QDateTime(QDate(2026, 12, 17), QTime(21, 5, 9), Qt::UTC);
    token.clientID = QStringLiteral("client-9");
    token.authorizationServer = QUrl(QStringLiteral("https://auth.example.com/oauth"));
    return token;
}

PluginOAuthAccessToken bareToken()
{
    PluginOAuthAccessToken token;
    token.value = QStringLiteral("at-2");
    token.tokenType = QStringLiteral("bearer");
    return token;
}

struct Folder {
    QTemporaryDir tmp;
    QUrl url() const { return QUrl::fromLocalFile(tmp.path()); }
    QString key() const { return tmp.filePath(kBase + QStringLiteral(".key")); }
    QString data() const { return tmp.filePath(kBase + QStringLiteral(".enc")); }
    QJsonObject plaintext() const
    {
        auto opened = SealedBox::open(readAll(data()), readAll(key()));
        return opened ? QJsonDocument::fromJson(*opened).object() : QJsonObject();
    }
};

} // namespace

TEST(PluginOAuthTokenStore, SaveIntoAMissingFolderIsOwnerOnly)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("a/b"));
    PluginOAuthTokenStore store(QUrl::fromLocalFile(folder), kBase);
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "making a store creates nothing";

    store.save(fullToken());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + QLatin1Char('/') + kBase + QStringLiteral(".key")), 0600u);
    EXPECT_EQ(modeOf(folder + QLatin1Char('/') + kBase + QStringLiteral(".enc")), 0600u);
}

TEST(PluginOAuthTokenStore, RecordsRoundTripAcrossARestart)
{
    for (const auto& token : {fullToken(), bareToken()}) {
        Folder folder;
        PluginOAuthTokenStore(folder.url(), kBase).save(token);
        EXPECT_EQ(PluginOAuthTokenStore(folder.url(), kBase).load(), token);

        const QJsonObject json = folder.plaintext();
        if (token.refreshToken) {
            EXPECT_EQ(json.keys(), (QStringList{"authorizationServer", "clientID", "expiresAt", "refreshToken", "scopes", "tokenType", "value"}));
            EXPECT_EQ(json.value(u"expiresAt").toString(), QStringLiteral("2026-12-17T21:05:09Z"));
            EXPECT_EQ(json.value(u"scopes").toArray(), (QJsonArray{"read", "write"}));
        } else {
            EXPECT_EQ(json.keys(), (QStringList{"scopes", "tokenType", "value"})) << "absent keys stay out of the file";
        }
    }
}

TEST(PluginOAuthTokenStore, RecordsDecodeStrictly)
{
    const struct {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"scopes":[],"tokenType":"Bearer","value":"v"})", true},
        {R"({"scopes":["a","a"],"tokenType":"Bearer","value":"v","expiresAt":"2026-01-02T03:04:05+02:00"})", true},
        {R"({"tokenType":"Bearer","value":"v"})", false},
        {R"({"scopes":[],"value":"v"})", false},
        {R"({"scopes":[],"tokenType":"Bearer"})", false},
        {R"({"scopes":[],"tokenType":"Bearer","value":"v","expiresAt":"17 Dec 2026"})", false},
        {R"({"scopes":[],"tokenType":"Bearer","value":"v","expiresAt":1766000000})", false},
        {R"({"scopes":"read","tokenType":"Bearer","value":"v"})", false},
        {R"({"scopes":[],"tokenType":"Bearer","value":"v","authorizationServer":"not a url"})", false},
    };
    for (const auto& c : cases) {
        const auto decoded = PluginOAuthAccessToken::fromJSON(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.json;
    }
    const auto duplicated = PluginOAuthAccessToken::fromJSON(QJsonDocument::fromJson(cases[1].json).object());
    EXPECT_EQ(duplicated->scopes.size(), 1);
    EXPECT_EQ(duplicated->expiresAt->toUTC().time(), QTime(1, 4, 5));
}

TEST(PluginOAuthTokenStore, SavesReuseTheKeyAndClearRemovesBothFiles)
{
    Folder folder;
    PluginOAuthTokenStore store(folder.url(), kBase);
    store.clear(); // nothing there: silently fine
    store.save(fullToken());
    const QByteArray key = readAll(folder.key());
    const QByteArray firstBox = readAll(folder.data());
    store.save(bareToken());
    EXPECT_EQ(readAll(folder.key()), key);
    EXPECT_NE(readAll(folder.data()), firstBox);
    EXPECT_EQ(store.load(), bareToken());

    EXPECT_TRUE(store.remove());
    EXPECT_FALSE(store.load());
    EXPECT_EQ(filesIn(folder.tmp.path()), QStringList());
    EXPECT_FALSE(PluginOAuthTokenStore(folder.url(), kBase).load());
}

TEST(PluginOAuthTokenStore, ForPluginGivesOneSharedStorePerHostedPlugin)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME"); // the test run's own
    const auto apollo = PluginOAuthTokenStore::forPlugin(QStringLiteral("apollo"));
    ASSERT_TRUE(apollo);
    EXPECT_EQ(PluginOAuthTokenStore::forPlugin(QStringLiteral("apollo")), apollo);
    EXPECT_NE(PluginOAuthTokenStore::forPlugin(QStringLiteral("sentry")), apollo);
    EXPECT_EQ(apollo->file().name, QStringLiteral("apollo_gateway_oauth"));
    EXPECT_TRUE(apollo->file().directory.toLocalFile().startsWith(data + QLatin1Char('/')));
    for (const char* other : {"github", "stripe", "x", "googleads", "Apollo", " apollo", "nothing", ""})
        EXPECT_FALSE(PluginOAuthTokenStore::forPlugin(QString::fromUtf8(other))) << other;

    // First use from many threads at once still makes one store.
    std::vector<std::shared_ptr<PluginOAuthTokenStore>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = PluginOAuthTokenStore::forPlugin(QStringLiteral("vercel")); });
    for (auto& t : threads)
        t.join();
    for (const auto& store : seen)
        EXPECT_EQ(store, seen.front());
}

TEST(PluginOAuthTokenStore, SaveAndClearRacingLeaveMemoryAndDiskInStep)
{
    Folder folder;
    PluginOAuthTokenStore store(folder.url(), kBase);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!go) {
            }
            for (int i = 0; i < 25; ++i) {
                if ((i + t) % 3 == 0)
                    store.clear();
                else
                    store.save(t % 2 ? fullToken() : bareToken());
                (void)store.load();
            }
        });
    }
    go = true;
    for (auto& t : threads)
        t.join();
    // Whatever won last, the disk says the same as memory.
    EXPECT_EQ(PluginOAuthTokenStore(folder.url(), kBase).load(), store.load());
}

TEST(PluginOAuthTokenStore, DamagedFilesAreSetAsideAndStayRecoverable)
{
    for (const auto& damage : sealedDamages()) {
        SCOPED_TRACE(damage.what);
        Folder folder;
        PluginOAuthTokenStore(folder.url(), kBase).save(fullToken());
        const QByteArray goodKey = readAll(folder.key());
        damage.apply(folder.key(), folder.data());
        const QByteArray damagedData = readAll(folder.data());
        const QByteArray damagedKey = readAll(folder.key());

        PluginOAuthTokenStore store(folder.url(), kBase);
        EXPECT_FALSE(store.load());
        EXPECT_TRUE(store.loadWasDamaged());
        EXPECT_FALSE(store.isReadOnly());
        EXPECT_FALSE(QFileInfo::exists(folder.data())) << "the damaged file moved out of the way";
        const QStringList data = setAsideFiles(folder.tmp.path(), kBase, QStringLiteral("enc"));
        ASSERT_EQ(data.size(), 1);
        EXPECT_EQ(readAll(folder.tmp.filePath(data[0])), damagedData);

        const QStringList keys = setAsideFiles(folder.tmp.path(), kBase, QStringLiteral("key"));
        if (damagedKey.size() != 32 && !damagedKey.isEmpty()) {
            // A key of the wrong length goes beside its data under the same stamp; trimmed
            // or padded back, it still opens what it sealed.
            ASSERT_EQ(keys.size(), 1);
            EXPECT_EQ(keys[0].chopped(4), data[0].chopped(4));
            EXPECT_EQ(readAll(folder.tmp.filePath(keys[0])), damagedKey);
            EXPECT_TRUE(SealedBox::open(damagedData, goodKey)) << "the set-aside data opens with the right key";
        } else {
            EXPECT_TRUE(keys.isEmpty());
        }

        store.save(bareToken());
        EXPECT_EQ(PluginOAuthTokenStore(folder.url(), kBase).load(), bareToken());
        EXPECT_EQ(readAll(folder.tmp.filePath(data[0])), damagedData) << "nothing overwrites the original";
    }
}

TEST(PluginOAuthTokenStore, AnUnmovableDamagedFileMakesTheStoreReadOnly)
{
    Folder folder;
    PluginOAuthTokenStore(folder.url(), kBase).save(fullToken());
    writeFile(folder.key(), readAll(folder.key()).left(31));
    const QByteArray original = readAll(folder.data());

    std::unique_ptr<PluginOAuthTokenStore> store;
    Expected<Ok, SealedFileError> removed = Ok{};
    const bool ran = withUnwritableFolder(folder.tmp.path(), [&] {
        store = std::make_unique<PluginOAuthTokenStore>(folder.url(), kBase);
        store->save(bareToken());
        removed = store->remove();
        store->save(bareToken());
    });
    if (!ran)
        GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_TRUE(store->loadWasDamaged());
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_TRUE(removed) << "a read-only store has no sign-in to remove";
    EXPECT_EQ(store->load(), bareToken()) << "the authoriser keeps working from memory";
    EXPECT_EQ(readAll(folder.data()), original);
    EXPECT_EQ(filesIn(folder.tmp.path()).size(), 2);

    // Once the folder can be written again, the next save moves the original aside first.
    store->save(fullToken());
    EXPECT_FALSE(store->isReadOnly());
    EXPECT_EQ(PluginOAuthTokenStore(folder.url(), kBase).load(), fullToken());
    const QStringList kept = setAsideFiles(folder.tmp.path(), kBase, QStringLiteral("enc"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(folder.tmp.filePath(kept[0])), original);
}

TEST(PluginOAuthTokenStore, TheAuthorisersTokensLiveInTheRecord)
{
    Folder folder;
    auto store = std::make_shared<PluginOAuthTokenStore>(folder.url(), kBase);
    store->save(fullToken()); // as an earlier sign-in left it, with its issuing server
    PluginOAuthTokenStorage storage(store);

    MCPOAuthTokens refreshed;
    refreshed.accessToken = QStringLiteral("at-3");
    refreshed.scope = QStringLiteral("write  read");
    refreshed.expiresAt = QDateTime(QDate(2026, 12, 18), QTime(8, 0, 1, 750), Qt::UTC);
    storage.save(refreshed);

    PluginOAuthAccessToken expected;
    expected.value = QStringLiteral("at-3");
    expected.tokenType = QStringLiteral("Bearer");
    expected.scopes = {QStringLiteral("read"), QStringLiteral("write")};
    expected.expiresAt = QDateTime(QDate(2026, 12, 18), QTime(8, 0, 1), Qt::UTC);
    expected.authorizationServer = fullToken().authorizationServer;
    EXPECT_EQ(store->load(), expected) << "no refresh token or client id is made up, and the server is kept";
    EXPECT_EQ(PluginOAuthTokenStore(folder.url(), kBase).load(), expected);

    auto reloaded = PluginOAuthTokenStorage(std::make_shared<PluginOAuthTokenStore>(folder.url(), kBase)).load();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->scope, QStringLiteral("read write"));
    EXPECT_EQ(reloaded->accessToken, QStringLiteral("at-3"));
    EXPECT_TRUE(reloaded->refreshToken.isEmpty());

    storage.clear();
    EXPECT_FALSE(storage.load());
    EXPECT_EQ(filesIn(folder.tmp.path()), QStringList());
}
