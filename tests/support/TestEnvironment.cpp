#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QCoreApplication>

#include <sys/stat.h>

namespace qv::test {

namespace {
QTemporaryDir* g_root = nullptr;
}

void isolateEnvironment()
{
    if (g_root)
        return;
    // The most permissive mask: a file or folder that must be owner-only is so only because
    // the code made it so, never because the test happened to run under umask 077.
    ::umask(0);
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/qv-test-XXXXXX"));
    g_root->setAutoRemove(true);
    const QString root = g_root->path();
    for (const char* name : {"data", "config", "runtime", "cache"})
        QDir(root).mkpath(QString::fromLatin1(name));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    std::atexit([] { delete g_root; g_root = nullptr; });
}

QString sandboxRoot()
{
    return g_root ? g_root->path() : QString();
}

QString binDir()
{
    const QString env = qEnvironmentVariable("QV_TEST_BIN_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath();
}

} // namespace qv::test
