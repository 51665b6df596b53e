#include "panes/browser/FakeWebViewPort.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "support/EventLoopWait.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qv;
using namespace std::chrono_literals;
using qv::test::FakeTerminal;
using qv::test::FakeTerminalFactory;
using qv::test::waitFor;
using qv::test::workspaceAt;

namespace {

const QString kA = QStringLiteral("/work/a");

// An agent's web interface on 127.0.0.1: its port is taken at once, so a connection is
// refused until the server starts listening; once it does it answers every request, or
// accepts and never answers.
class LateServer : public QObject {
public:
    explicit LateServer(bool answers) : m_answers(answers)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || !m_answers)
                        return;
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    ~LateServer() override
    {
        if (!m_server.isListening() && m_socket >= 0)
            ::close(m_socket);
    }

    bool start() { return ::listen(m_socket, SOMAXCONN) == 0 && m_server.setSocketDescriptor(m_socket); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

    int connections = 0;

private:
    bool m_answers;
    int m_socket = -1;
    quint16 m_port = 0;
    QTcpServer m_server;
};

// A store whose web waits give up after `timeout` and ask every 50 ms; its DeepSeek panes
// serve their web interface at the given address.
class WebSurfaceWait : public testing::Test {
protected:
    void makeStore(std::chrono::milliseconds timeout, const QUrl& serves)
    {
        terminals->prepare = [serves](FakeTerminal& terminal) {
            if (terminal.agent() == CodingAgent::deepseek)
                terminal.serves = serves;
        };
        SessionStoreServices services{terminals, {}, {}};
        services.webSurfaceTimeout = timeout;
        services.webSurfaceInterval = 50ms;
        services.browsers = qv::test::fakeWebViews(webViews);
        store = std::make_unique<SessionStore>(std::nullopt, services);
    }

    // The four steps of a terminal pane opening, beside a pane already in the tab.
    LiveTerminal* openAgentPane()
    {
        const Workspace a = workspaceAt(kA);
        first = store->openTerminal(CodingAgent::shell, a);
        store->mutateLedger([&](TabLedger& ledger) { ledger.addTab(kA, first->id()); });
        LiveTerminal* terminal = store->openTerminal(CodingAgent::deepseek, a);
        store->mutateLedger([&](TabLedger& ledger) { ledger.insertSession(kA, SplitAxis::vertical, terminal->id()); });
        store->openWebSurface(*terminal, a);
        return terminal;
    }

    BrowserSession* companion() const { return store->browsers().isEmpty() ? nullptr : store->browsers().constLast(); }

    std::shared_ptr<FakeTerminalFactory> terminals = std::make_shared<FakeTerminalFactory>();
    QList<qv::test::FakeWebViewPort*> webViews;
    std::unique_ptr<SessionStore> store;
    LiveTerminal* first = nullptr;
};

} // namespace

TEST_F(WebSurfaceWait, ServerThatStartsLateLoadsTheBlankCompanionOnItsFirstAnswer)
{
    LateServer server(true);
    makeStore(10s, server.url());
    LiveTerminal* terminal = openAgentPane();

    BrowserSession* browser = companion();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->title(), CodingAgent(CodingAgent::deepseek).displayName());
    EXPECT_TRUE(browser->isBlank());
    EXPECT_EQ(store->focusedPaneID(workspaceAt(kA)), terminal->id()) << "the terminal keeps the focus";
    const QList<QUuid> order = store->ledger().tabs(kA).constFirst().root().sessionIDs();
    EXPECT_EQ(order, (QList<QUuid>{first->id(), terminal->id(), browser->id()}));
    EXPECT_TRUE(store->webSurfaceWaits().contains(terminal->id()));

    waitFor([] { return false; }, 300); // refused a few times meanwhile
    EXPECT_TRUE(browser->isBlank());
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitFor([&] { return !browser->isBlank(); }, 5000));
    EXPECT_EQ(browser->currentURL(), server.url()) << "any HTTP answer, 404 included";
    waitFor([] { return false; }, 200);
    ASSERT_EQ(webViews.size(), 1);
    EXPECT_EQ(webViews[0]->calls, QStringList{"load " + server.url().toString()}) << "loaded once";
    EXPECT_TRUE(store->webSurfaceWaits().isEmpty());
}

TEST_F(WebSurfaceWait, ServerThatNeverAnswersEndsTheWaitAtTheDeadline)
{
    LateServer server(false);
    ASSERT_TRUE(server.start());
    makeStore(300ms, server.url());
    openAgentPane();
    BrowserSession* browser = companion();
    ASSERT_TRUE(waitFor([&] { return store->webSurfaceWaits().isEmpty(); }, 8000));
    EXPECT_GE(server.connections, 1);
    EXPECT_TRUE(browser->isBlank()) << "stays blank, titled with the agent";
    EXPECT_EQ(browser->title(), CodingAgent(CodingAgent::deepseek).displayName());
    EXPECT_EQ(store->browsers().size(), 1);
}

TEST_F(WebSurfaceWait, CompanionClosedFirstLoadsNothingAndTheAnswerEndsTheWait)
{
    LateServer server(true);
    makeStore(10s, server.url());
    LiveTerminal* terminal = openAgentPane();
    QPointer<BrowserSession> browser = companion();
    store->closePane(browser->id());
    EXPECT_TRUE(store->webSurfaceWaits().contains(terminal->id())) << "the wait goes on";
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitFor([&] { return store->webSurfaceWaits().isEmpty(); }, 5000));
    EXPECT_TRUE(store->browsers().isEmpty());
    if (browser)
        EXPECT_TRUE(browser->isBlank());
}

TEST_F(WebSurfaceWait, TerminalLeavingCancelsItsWaitHoweverItGoes)
{
    for (const char* how : {"pane closed", "tab closed", "workspace closed", "all closed"}) {
        SCOPED_TRACE(how);
        LateServer server(true);
        makeStore(10s, server.url());
        LiveTerminal* terminal = openAgentPane();
        const QUuid terminalID = terminal->id();
        BrowserSession* browser = companion();
        const QString what = QString::fromLatin1(how);
        if (what == "pane closed")
            store->closePane(terminalID);
        else if (what == "tab closed")
            store->closeTab({terminalID});
        else if (what == "workspace closed")
            store->closeWorkspace(workspaceAt(kA));
        else
            store->closeAll(false);
        EXPECT_TRUE(store->webSurfaceWaits().isEmpty());
        ASSERT_TRUE(server.start());
        // An attempt already in flight may still land once; a poll would come every 50 ms.
        waitFor([] { return false; }, 200);
        const int landed = server.connections;
        waitFor([] { return false; }, 300);
        EXPECT_LE(landed, 1);
        EXPECT_EQ(server.connections, landed) << "nothing polls any more";
        if (what == "pane closed") {
            ASSERT_EQ(store->browsers().size(), 1) << "the companion stays open";
            EXPECT_TRUE(browser->isBlank());
        }
    }
}

TEST_F(WebSurfaceWait, TerminalWithoutAWebInterfaceChangesNothing)
{
    makeStore(10s, QUrl());
    const Workspace a = workspaceAt(kA);
    LiveTerminal* terminal = store->openTerminal(CodingAgent::claude, a);
    store->mutateLedger([&](TabLedger& ledger) { ledger.addTab(kA, terminal->id()); });
    const TabLedger ledger = store->ledger();
    store->openWebSurface(*terminal, a);
    EXPECT_EQ(store->ledger(), ledger);
    EXPECT_TRUE(store->browsers().isEmpty());
    EXPECT_TRUE(store->webSurfaceWaits().isEmpty());
}
