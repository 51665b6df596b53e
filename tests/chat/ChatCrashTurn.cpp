// Helper of the crash test of a streaming turn: the chat store over its real archive in the
// given data folder runs one general chat turn of the given stand-in "claude", prints the
// thread's id, and goes on until it is killed.
#include "agents/profiles/AgentProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatThread.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 1;
    const QString data = QString::fromLocal8Bit(argv[1]);
    qv::AgentLaunchCache::shared().store({{qv::CodingAgent::claude, QString::fromLocal8Bit(argv[2])}},
                                         {QStringLiteral("PATH=/usr/bin:/bin"),
                                          QStringLiteral("TRICKLE_LOG=") + QString::fromLocal8Bit(argv[3])});
    QDir().mkpath(data);
    const std::unique_ptr<qv::ChatStore> store = qv::ChatStore::makeDefault(data);
    const auto begin = [&store] {
        const qv::ChatThread thread = store->createGeneralThread(qv::CodingAgent::claude, std::nullopt);
        store->sendTurn(QStringLiteral("Count slowly."), {}, thread.id(), std::nullopt);
        std::printf("%s\n", qPrintable(thread.id().toString(QUuid::WithoutBraces)));
        std::fflush(stdout);
    };
    if (store->isHydrated())
        begin();
    else
        QObject::connect(store.get(), &qv::ChatStore::isHydratedChanged, store.get(), begin, Qt::SingleShotConnection);
    return app.exec();
}
