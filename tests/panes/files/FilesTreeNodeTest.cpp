#include "panes/files/FilesTreeNode.h"

#include "app/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// A fresh folder per row: entries ending in "/" are folders, "name -> target" a symbolic link.
class Tree {
public:
    explicit Tree(const QStringList& entries)
    {
        root = tmp.path() + QStringLiteral("/ws");
        QDir().mkpath(root);
        for (const QString& entry : entries) {
            if (entry.contains(QLatin1String(" -> "))) {
                const QStringList parts = entry.split(QStringLiteral(" -> "));
                QFile::link(parts[1], root + u'/' + parts[0]);
            } else if (entry.endsWith(u'/')) {
                QDir().mkpath(root + u'/' + entry);
            } else {
                QFile f(root + u'/' + entry);
                (void)f.open(QIODevice::WriteOnly);
            }
        }
    }

    QTemporaryDir tmp;
    QString root;
};

QStringList names(const QList<FilesTreeNode>& nodes)
{
    QStringList out;
    for (const FilesTreeNode& node : nodes)
        out << node.name + (node.isDirectory ? QStringLiteral("/") : QString());
    return out;
}

} // namespace

TEST(FilesTreeNode, ListsOneFolderFilteredAndSorted)
{
    const struct {
        const char* what;
        QStringList entries;
        QStringList listed;
    } cases[] = {
        {"ignored names go, hidden entries stay", {".git/", ".DS_Store", "node_modules/", ".gitignore", ".env", "src/"},
         {"src/", ".env", ".gitignore"}},
        {"ignored names match case-sensitively", {"Node_Modules/", "Coverage", "coverage/", "venv/", "Venv"},
         {"Node_Modules/", "Coverage", "Venv"}},
        {"folders first, then names ignoring case", {"cherry", "Banana", "zeta/", "apple", "Alpha/"},
         {"Alpha/", "zeta/", "apple", "Banana", "cherry"}},
        {"equal names ignoring case go by code point", {"Readme", "README", "readme"}, {"README", "Readme", "readme"}},
        {"spaces and non-ASCII names", {"日本.txt", "Ärger.txt", "a b.md", "b c/"},
         {"b c/", "a b.md", "Ärger.txt", "日本.txt"}},
        {"a link to a folder is a leaf", {"real/", "alias -> real", "dangling -> nowhere"}, {"real/", "alias", "dangling"}},
        {"an empty folder", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(c.entries);
        const QList<FilesTreeNode> nodes = FilesTreeNode::listDirectory(tree.root, tree.root);
        EXPECT_EQ(names(nodes), c.listed);
        for (const FilesTreeNode& node : nodes) {
            EXPECT_EQ(node.relPath, node.name);
            EXPECT_FALSE(node.children) << "nothing is listed below the folder";
        }
    }
}

TEST(FilesTreeNode, PathsAreRelativeToTheRootWhateverItsTrailingSlash)
{
    Tree tree({"src/", "src/lib/", "src/main.cpp", "src/lib/a b.c"});
    const QString src = tree.root + QStringLiteral("/src");
    for (const QString& rootPath : {tree.root, tree.root + u'/'}) {
        SCOPED_TRACE(rootPath.toStdString());
        const QList<FilesTreeNode> nodes = FilesTreeNode::listDirectory(src, rootPath);
        EXPECT_EQ(nodes, (QList<FilesTreeNode>{{"lib", "src/lib", true, std::nullopt}, {"main.cpp", "src/main.cpp", false, std::nullopt}}));
        EXPECT_EQ(FilesTreeNode::listDirectory(src + QStringLiteral("/lib"), rootPath).value(0).relPath, "src/lib/a b.c");
    }
    // A folder outside the root gives nothing rather than paths that climb out of it.
    EXPECT_TRUE(FilesTreeNode::listDirectory(src, tree.root + QStringLiteral("/other")).isEmpty());
}

TEST(FilesTreeNode, AFolderThatCannotBeListedIsEmpty)
{
    Tree tree({"gone/", "locked/", "locked/secret.txt", "file.txt"});
    QDir(tree.root + QStringLiteral("/gone")).removeRecursively();
    EXPECT_TRUE(FilesTreeNode::listDirectory(tree.root + QStringLiteral("/gone"), tree.root).isEmpty());
    EXPECT_TRUE(FilesTreeNode::listDirectory(tree.root + QStringLiteral("/file.txt"), tree.root).isEmpty());
    // Root reads every folder: the refusal is seen as user nobody, in a tree of theirs.
    const QString locked = tree.root + QStringLiteral("/locked");
    ASSERT_TRUE(test::Unprivileged::handOver(tree.tmp.path()));
    test::Unprivileged nobody;
    ASSERT_TRUE(nobody.ok()) << "root could not give up its rights";
    EXPECT_EQ(names(FilesTreeNode::listDirectory(locked, tree.root)), QStringList{QStringLiteral("secret.txt")});
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    EXPECT_TRUE(FilesTreeNode::listDirectory(locked, tree.root).isEmpty());
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST(FilesTreeNode, CodePointOrderPutsAstralCharactersLast)
{
    const QString astral = QString::fromUcs4(U"\U0001F600");
    const QString privateUse = QString(QChar(0xE000));
    EXPECT_LT(compareCodePoints(privateUse, astral), 0) << "UTF-16 unit order would say the opposite";
    EXPECT_GT(compareCodePoints(astral, privateUse), 0);
    EXPECT_LT(compareCodePoints("ab", "abc"), 0);
    EXPECT_EQ(compareCodePoints("ab", "ab"), 0);

    QList<FilesTreeNode> nodes{{"x", astral, false, std::nullopt}, {"X", privateUse, false, std::nullopt}};
    FilesTreeNode::sort(nodes);
    EXPECT_EQ(nodes[0].relPath, privateUse) << "names equal ignoring case go by path";
}
