// Memory of 1, 4 and 8 browser panes on one local page: the proportional set size (PSS) of
// the app's process and every engine process it started, after the panes have loaded and
// settled, beside the same figure with the engine running and no pane open. The page is a
// colourful one of real size: 2,000 styled rows, a gradient canvas and a running animation.
//
//   bench_browser_memory [settle-ms]

#include "panes/browser/BrowserSession.h"
#include "panes/browser/LocalSite.h"
#include "panes/browser/WebEngineViewPort.h"
#include "panes/browser/WebProfile.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Qv_BrowserPlugin)

namespace {

QByteArray page()
{
    QByteArray rows;
    for (int i = 0; i < 2000; ++i)
        rows += "<div class=r style=\"color:hsl(" + QByteArray::number(i * 37 % 360) + ",70%,40%)\">row "
                + QByteArray::number(i) + " <b>bold</b> <i>italic</i> <code>code()</code></div>";
    return "<html><head><title>Memory</title><style>.r{font:13px monospace;padding:2px;border-bottom:1px solid #ddd}"
           "@keyframes s{from{transform:rotate(0)}to{transform:rotate(360deg)}}#c{animation:s 2s linear infinite}"
           "</style></head><body><canvas id=c width=400 height=200></canvas>"
           + rows
           + "<script>const c=document.getElementById('c').getContext('2d');const g=c.createLinearGradient(0,0,400,0);"
             "g.addColorStop(0,'red');g.addColorStop(1,'blue');c.fillStyle=g;c.fillRect(0,0,400,200)</script>"
             "</body></html>";
}

// The kilobytes of Pss in a process's smaps_rollup; 0 when it is gone.
long pssKB(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    return 0;
}

// This process and every process below it.
long treePssKB()
{
    QHash<pid_t, QList<pid_t>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        children[pid_t(fields.value(1).toInt())] << pid;
    }
    long total = 0;
    QList<pid_t> pending{::getpid()};
    while (!pending.isEmpty()) {
        const pid_t pid = pending.takeLast();
        total += pssKB(pid);
        pending += children.value(pid);
    }
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && ::getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    const int settleMs = argc > 1 ? std::atoi(argv[1]) : 1500;

    QTemporaryDir data;
    qv::WebProfile profile(data.path());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1200, 800);
    auto* holder = new QQuickItem(window.contentItem());
    holder->setVisible(false);
    window.show();
    qv::test::LocalSite site;
    site.page("/", page());

    qv::test::waitFor([] { return false; }, settleMs);
    const long baseline = treePssKB();
    std::printf("engine, no pane: %.1f MiB\n", baseline / 1024.0);

    qv::Workspace workspace;
    workspace.path = QStringLiteral("/work/bench");
    for (const int panes : {1, 4, 8}) {
        std::vector<std::unique_ptr<qv::BrowserSession>> sessions;
        for (int i = 0; i < panes; ++i) {
            qv::BrowserServices services;
            services.makeWebView =
                qv::WebEngineViewPort::maker({[&engine] { return &engine; }, [&profile] { return &profile; }, holder});
            sessions.push_back(std::make_unique<qv::BrowserSession>(workspace, QUuid::createUuid(), site.url("/"),
                                                                    std::move(services)));
            // Each pane shown in its own column of the window, as split panes are.
            auto* port = static_cast<qv::WebEngineViewPort*>(sessions.back()->webView());
            auto* column = new QQuickItem(window.contentItem());
            column->setPosition(QPointF(i * 1200.0 / panes, 0));
            column->setSize(QSizeF(1200.0 / panes, 800));
            port->attach(column);
        }
        const bool loaded = qv::test::waitFor([&] {
            return std::all_of(sessions.begin(), sessions.end(),
                               [](const auto& s) { return s->title() == QLatin1String("Memory") && !s->isLoading(); });
        }, 30000);
        qv::test::waitFor([] { return false; }, settleMs);
        const long total = treePssKB();
        std::printf("%d pane%s%s: %.1f MiB in all, %.1f MiB above the engine alone, %.1f MiB a pane\n", panes,
                    panes == 1 ? "" : "s", loaded ? "" : " (not all loaded)", total / 1024.0,
                    (total - baseline) / 1024.0, (total - baseline) / 1024.0 / panes);
        for (const auto& session : sessions)
            session->close();
        sessions.clear();
        qv::test::waitFor([] { return false; }, settleMs);
    }
    return 0;
}
