// Opening sealed files built from arbitrary bytes. The first byte picks what the rest is:
//   0: the data file itself, beside a good key;
//   1: a plaintext sealed under the good key, so the JSON decoding is reached;
//   2: the key file, beside a good data file.
// Every outcome is the document or `corrupt`, and a data file that does not open is set
// aside byte for byte, never deleted.

#include "FuzzStoreFolder.h"
#include "app/SampleRecord.h"
#include "app/store/SealedBox.h"
#include "app/store/SealedJSONFile.h"

using namespace qv;
using fuzz::require;

using Connections = QMap<QString, test::SampleRecord>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::StoreFolder folder;
    static const QByteArray goodKey(32, '\x5a');
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray key = goodKey, box;
    switch (data[0] % 3) {
    case 0: box = rest; break;
    case 1: box = SealedBox::seal(rest, goodKey).value(); break;
    default:
        key = rest;
        box = SealedBox::seal(R"({"linear":{"count":1,"createdAt":"2024-05-01T09:30:00Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t"}})", goodKey).value();
        break;
    }
    folder.write("plugin_connections.key", key);
    folder.write("plugin_connections.enc", box);
    const SealedJSONFile<Connections> file{QUrl::fromLocalFile(folder.dir()), QStringLiteral("plugin_connections")};

    const auto load = file.load();
    if (load.has_value()) {
        require(load->has_value(), "an existing data file is never none");
        require(folder.others({u"plugin_connections.key"_qs, u"plugin_connections.enc"_qs}).isEmpty(), "an opened file stays put");
    } else {
        require(load.error().isCorrupt(), "a damaged sealed file is corrupt");
        require(!QFile::exists(folder.path("plugin_connections.enc")), "the damaged data file is out of the way");
        const QStringList aside = folder.others({u"plugin_connections.key"_qs});
        require(!aside.isEmpty() && aside.first().endsWith(u".enc"_qs), "the data file is set aside");
        require(folder.read(folder.path(aside.first())) == box, "set aside byte for byte");
    }
    folder.clear();
    return 0;
}
