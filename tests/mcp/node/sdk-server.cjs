// Test-only: the official TypeScript MCP server, for our client to talk to. Usage:
//   node sdk-server.cjs <folder holding node_modules> json|sse|stdio
// The HTTP modes keep stateful sessions on 127.0.0.1 and print "PORT <n>" once listening;
// "json" answers every request with one JSON object, "sse" with an event stream whose
// events carry ids. Tools: "echo" (its "text"), "fail" (a tool error), "expire" (answers,
// then forgets the session, so its next request gets 404) and "stats" (what the server saw:
// initializations, deleted sessions, the last MCP-Protocol-Version header).
const path = require("node:path");
const http = require("node:http");
const { randomUUID } = require("node:crypto");
const { createRequire } = require("node:module");

const [modules, mode] = process.argv.slice(2);
const load = createRequire(path.join(modules, "package.json"));
const { McpServer } = load("@modelcontextprotocol/sdk/server/mcp.js");
const { z } = load("zod");

const stats = { initializations: 0, deletes: 0, protocolHeader: null };
const sessions = new Map();

function makeServer(onExpire) {
  const server = new McpServer({ name: "sdk-test-server", version: "9.9.9" });
  server.registerTool("echo", { description: "Echoes its text.", inputSchema: { text: z.string() } },
    async ({ text }) => ({ content: [{ type: "text", text }], structuredContent: { echoed: text } }));
  server.registerTool("fail", { description: "Always fails." },
    async () => ({ content: [{ type: "text", text: "This tool always fails." }], isError: true }));
  server.registerTool("expire", { description: "Ends the session; this answer still arrives." }, async () => {
    onExpire();
    return { content: [{ type: "text", text: "expiring" }] };
  });
  server.registerTool("stats", { description: "What the server saw." },
    async () => ({ content: [{ type: "text", text: JSON.stringify(stats) }] }));
  return server;
}

async function main() {
  if (mode === "stdio") {
    const { StdioServerTransport } = load("@modelcontextprotocol/sdk/server/stdio.js");
    await makeServer(() => {}).connect(new StdioServerTransport());
    return;
  }
  const { StreamableHTTPServerTransport } = load("@modelcontextprotocol/sdk/server/streamableHttp.js");
  const { InMemoryEventStore } = load("@modelcontextprotocol/sdk/examples/shared/inMemoryEventStore.js");
  const httpServer = http.createServer(async (req, res) => {
    if (req.headers["mcp-protocol-version"])
      stats.protocolHeader = req.headers["mcp-protocol-version"];
    const id = req.headers["mcp-session-id"];
    if (req.method === "DELETE" && id && sessions.has(id)) stats.deletes += 1;
    let transport = id ? sessions.get(id) : undefined;
    if (id && !transport) {
      res.writeHead(404, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ jsonrpc: "2.0", error: { code: -32001, message: "Session not found" }, id: null }));
      return;
    }
    if (!transport) {
      transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: mode === "json",
        eventStore: mode === "sse" ? new InMemoryEventStore() : undefined,
        onsessioninitialized: (sessionId) => {
          stats.initializations += 1;
          sessions.set(sessionId, transport);
        },
      });
      const server = makeServer(() => {
        sessions.delete(transport.sessionId);
      });
      await server.connect(transport);
    }
    await transport.handleRequest(req, res);
  });
  httpServer.listen(0, "127.0.0.1", () => {
    process.stdout.write(`PORT ${httpServer.address().port}\n`);
  });
}

main().catch((error) => {
  process.stderr.write(`sdk-server: ${error.stack || error}\n`);
  process.exit(1);
});
