// Helper of the kill test: the real store and persistence controller on a real folder, with
// a shell that keeps changing folder and a divider that keeps moving, until it is killed.
// Each start restores what is on disk and prints "restored <generation>" (-1 for nothing),
// then the generation of every save that finished. Exit code 3: the start found the session
// read-only.

#include "KillWindow.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "session/persistence/SessionPersistenceController.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

using namespace qv;
using qv::test::KillWindow;

int main(int argc, char** argv)
{
    umask(022);
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 1;
    const Workspace workspace = qv::test::workspaceAt(QString::fromLocal8Bit(argv[2]));
    auto terminals = std::make_shared<qv::test::FakeTerminalFactory>();
    SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
    SessionSnapshotDisk disk;
    disk.url = QString::fromLocal8Bit(argv[1]);
    QTimer debounce, heartbeat;
    SessionPersistenceController controller(disk, std::nullopt, {&debounce, &heartbeat});
    debounce.setInterval(5); // many saves in a short run; the path is the same

    int generation = -1;
    QUuid tab;
    const auto step = [&](auto& self) -> void {
        ++generation;
        const QUuid shell = store.ledger().tabs().first().root().sessionIDs().first();
        static_cast<qv::test::FakeTerminal*>(store.terminalSession(shell))
            ->reportDirectory(KillWindow::folder(workspace.path, generation));
        store.mutateLedger([&](TabLedger& ledger) {
            const PaneNode& root = ledger.tabs().first().root();
            ledger.setRoot(tab, PaneNode::split(root.id(), root.axis(), root.children(), KillWindow::sizes(generation)));
            ledger.renameTab(tab, KillWindow::title(generation));
        });
        QTimer::singleShot(15, &app, [&, self] {
            controller.waitForWrites();
            std::printf("%d\n", generation);
            std::fflush(stdout);
            self(self);
        });
    };

    QObject::connect(&controller, &SessionPersistenceController::restoreFinished, &app, [&] {
        if (controller.isReadOnly())
            QCoreApplication::exit(3);
        if (store.ledger().tabs().isEmpty()) {
            LiveTerminal* shell = store.openTerminal(CodingAgent::shell, workspace);
            LiveTerminal* agent = store.openTerminal(CodingAgent::claude, workspace);
            store.mutateLedger([&](TabLedger& ledger) {
                ledger.addTab(workspace.id(), shell->id());
                ledger.insertSession(workspace.id(), SplitAxis::horizontal, agent->id());
            });
        } else {
            generation = KillWindow::generation(store.ledger().tabs().first().customTitle().value_or(QString()));
        }
        tab = store.ledger().tabs().first().id();
        std::printf("restored %d\n", generation);
        std::fflush(stdout);
        step(step);
    });
    controller.restore(store, [workspace] { return QList<Workspace>{workspace}; });
    controller.observe(store);
    return app.exec();
}
