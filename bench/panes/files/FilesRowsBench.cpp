// A files pane's tree rows on a large workspace with every folder expanded: 40 folders of
// 25 folders of 10 files (11,040 lines). Measured on the paths a user runs: collapsing and
// expanding one folder in the middle (the lines below it removed, then inserted again,
// without a listing), moving the selection to another tab, and a keystroke in the open
// document, each through the session and the model as the tree view follows them.

#include "panes/files/FilesSession.h"
#include "panes/files/FilesTreeRowsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

struct LargeTree {
    QTemporaryDir dir;
    std::unique_ptr<FilesSession> session;
    FilesTreeRowsModel rows;

    LargeTree()
    {
        for (int a = 0; a < 40; ++a)
            for (int b = 0; b < 25; ++b) {
                const QString folder = dir.path() + QStringLiteral("/pkg%1/mod%2").arg(a).arg(b);
                QDir().mkpath(folder);
                for (int c = 0; c < 10; ++c) {
                    QFile file(folder + QStringLiteral("/file%1.swift").arg(c));
                    file.open(QIODevice::WriteOnly);
                }
            }
        Workspace workspace;
        workspace.path = dir.path();
        session = std::make_unique<FilesSession>(workspace, QUuid::createUuid());
        rows.setSession(session.get());
        session->reloadRoot();
        settle();
        for (int a = 0; a < 40; ++a) {
            activate(QStringLiteral("pkg%1").arg(a));
            settle();
            for (int b = 0; b < 25; ++b)
                activate(QStringLiteral("pkg%1/mod%2").arg(a).arg(b));
            settle();
        }
        for (const char* path : {"pkg3/mod4/file1.swift", "pkg30/mod20/file2.swift"})
            session->openDocument({QString::fromLatin1(path).section(u'/', -1), QString::fromLatin1(path), false, std::nullopt});
        while (std::any_of(session->openDocuments().begin(), session->openDocuments().end(),
                           [](const FilesDocument& d) { return d.state.kind == FilesDocumentState::Kind::loading; }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    static void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    void activate(const QString& relPath)
    {
        for (const FilesTreeRow& row : rows.rows())
            if (row.kind == FilesTreeRow::Kind::node && row.node.relPath == relPath) {
                session->activate(FilesTreeNode(row.node));
                return;
            }
    }
};

LargeTree& largeTree()
{
    static LargeTree tree;
    return tree;
}

void BM_CollapseAndExpandAFolder(benchmark::State& state)
{
    LargeTree& tree = largeTree();
    for (auto _ : state) {
        tree.activate(QStringLiteral("pkg20"));
        tree.activate(QStringLiteral("pkg20"));
    }
    state.counters["lines"] = double(tree.rows.rowCount());
}
BENCHMARK(BM_CollapseAndExpandAFolder)->Unit(benchmark::kMillisecond);

void BM_SelectAnotherTab(benchmark::State& state)
{
    LargeTree& tree = largeTree();
    const QList<FilesDocument> documents = tree.session->openDocuments();
    int next = 0;
    for (auto _ : state)
        tree.session->selectDocument(documents.at(next++ % 2).id);
}
BENCHMARK(BM_SelectAnotherTab)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInTheOpenDocument(benchmark::State& state)
{
    LargeTree& tree = largeTree();
    QList<FilesDocument> documents = tree.session->openDocuments();
    for (auto _ : state) {
        documents[0].text += u'x';
        tree.session->setOpenDocuments(documents);
    }
}
BENCHMARK(BM_KeystrokeInTheOpenDocument)->Unit(benchmark::kMicrosecond);

} // namespace
