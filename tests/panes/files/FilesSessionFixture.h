#pragma once

#include "panes/files/FilesSession.h"
#include "panes/store/StoreTestSupport.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace qv::test {

// The files pane's worker as a test drives it: every write that gets past the comparison is
// counted, and the worker can be held on a latch, either where it is (reads and writes queue
// behind) or inside a write just before the new file takes the old one's place.
struct HeldWorker {
    std::atomic<int> writes{0};
    std::atomic<bool> holdWrites{false};
    std::function<void(const QString& path)> strike; // set before the write starts
    std::mutex mutex;
    std::condition_variable opened;
    bool holding = false;

    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        opened.notify_all();
    }
    void waitWhileHeld()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return !holding; });
    }
};

class FilesSessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::umask(022);
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/ws");
        ASSERT_TRUE(QDir().mkpath(root));
        session = std::make_unique<FilesSession>(workspaceAt(root), QUuid::createUuid(), io);
    }

    void TearDown() override
    {
        worker->release();
        drain();
    }

    QString put(const QString& rel, const QByteArray& bytes)
    {
        const QString path = root + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    QByteArray contents(const QString& rel) const
    {
        QFile f(root + u'/' + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    static FilesTreeNode fileNode(const QString& relPath)
    {
        return {relPath.section(u'/', -1), relPath, false, std::nullopt};
    }

    // Opens a file and waits for its read to land; answers its id.
    QUuid open(const QString& relPath)
    {
        session->openDocument(fileNode(relPath));
        const QUuid id = session->selectedDocumentID().value_or(QUuid());
        EXPECT_TRUE(waitFor([&] { return document(id) && document(id)->state.kind != FilesDocumentState::Kind::loading; }));
        return id;
    }

    // The node at `relPath` anywhere in the listed tree, or none.
    static const FilesTreeNode* find(const QList<FilesTreeNode>& nodes, const QString& relPath)
    {
        for (const FilesTreeNode& node : nodes) {
            if (node.relPath == relPath)
                return &node;
            if (node.children)
                if (const FilesTreeNode* inner = find(*node.children, relPath))
                    return inner;
        }
        return nullptr;
    }

    const FilesDocument* document(const QUuid& id) const
    {
        const auto index = session->indexOfDocument(id);
        return index ? &session->openDocuments().at(*index) : nullptr;
    }

    void type(const QUuid& id, const QString& text)
    {
        QList<FilesDocument> documents = session->openDocuments();
        documents[*session->indexOfDocument(id)].text = text;
        session->setOpenDocuments(documents);
    }

    // Holds the worker where it stands: everything queued from now on waits for release().
    void holdWorker()
    {
        worker->hold();
        io->enqueue([w = worker] { w->waitWhileHeld(); });
    }

    // Runs until the worker has done everything queued so far and its results have landed.
    void drain()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        io->enqueue([done] { done->store(true); });
        EXPECT_TRUE(waitFor([&] { return done->load(); }));
        QCoreApplication::processEvents();
    }

    QTemporaryDir tmp;
    QString root;
    std::shared_ptr<HeldWorker> worker = std::make_shared<HeldWorker>();
    std::shared_ptr<FilesDocumentIO> io = std::make_shared<FilesDocumentIO>([w = worker](const QString& path) {
        ++w->writes;
        if (w->holdWrites.load())
            w->waitWhileHeld();
        if (w->strike)
            w->strike(path);
    });
    std::unique_ptr<FilesSession> session;
};

} // namespace qv::test
