// Test-only: the official TypeScript MCP server over HTTPS, standing in for a vendor's hosted
// server in key checks. Usage:
//   node key-check-sdk-server.cjs <folder holding node_modules> <certificate.pem> <key.pem>
// Prints "PORT <n>" once listening on 127.0.0.1, then one "SEEN <json>" line per request:
// the JSON-RPC method, the Authorization header (null when absent) and, for tools/call, the
// tool and its arguments. What the server offers depends on the request path:
//   /tools/<count>/<page size>   that many tools, paged with nextCursor
//   /vidiq/<scenario>            vidIQ's three account tools (see `vidIQ` below)
//   /named/<name>,<name>,...     those tools, each answering "ran <name>"
const fs = require("node:fs");
const https = require("node:https");
const path = require("node:path");
const { randomUUID } = require("node:crypto");
const { createRequire } = require("node:module");

const [modules, certificate, key] = process.argv.slice(2);
const load = createRequire(path.join(modules, "package.json"));
const { Server } = load("@modelcontextprotocol/sdk/server/index.js");
const { StreamableHTTPServerTransport } = load("@modelcontextprotocol/sdk/server/streamableHttp.js");
const { ListToolsRequestSchema, CallToolRequestSchema } = load("@modelcontextprotocol/sdk/types.js");

const asText = (value) => ({ content: [{ type: "text", text: JSON.stringify(value) }] });
const failure = (text) => ({ content: [{ type: "text", text }], isError: true });

// Each scenario answers vidiq_user_channels, vidiq_get_channels_by_ids and vidiq_balance.
const vidIQ = {
  three: {
    vidiq_user_channels: asText({ authenticatedAs: "Ada", channels: [{ channelId: "c1" }, { channelId: "c2" }, { channelId: "c3" }] }),
    vidiq_get_channels_by_ids: {
      content: [],
      structuredContent: { channels: [{ title: "Alpha", subscriberCount: 12345 }, { title: "Beta" }, { title: "Gamma", subscriberCount: 7 }] },
    },
    vidiq_balance: asText({ totalCredits: 1500 }),
  },
  failingBalance: {
    vidiq_user_channels: asText({ channels: [{ channelId: "c1" }] }),
    vidiq_get_channels_by_ids: asText({ channels: [{ title: "Solo", subscriberCount: 2500000 }] }),
    vidiq_balance: failure("Balance unavailable."),
  },
  nothing: {
    vidiq_user_channels: asText({ channels: "none" }),
    vidiq_balance: failure("Balance unavailable."),
  },
  untitled: {
    vidiq_user_channels: asText({ channels: [{ channelId: "c1" }, { channelId: 2 }, { channelId: "c3" }] }),
    vidiq_get_channels_by_ids: asText({ channels: [{ name: "no title" }, { title: 5 }] }),
    vidiq_balance: asText({ totalCredits: 1234567 }),
  },
  rejectedUser: {
    vidiq_user_channels: failure("This key has no MCP access."),
  },
};

function makeServer(route) {
  const server = new Server({ name: "vendor-stand-in", version: "1.0.0" }, { capabilities: { tools: {} } });
  const [, kind, a, b] = route.split("/");
  const named = kind === "named" ? decodeURIComponent(a).split(",") : null;
  server.setRequestHandler(ListToolsRequestSchema, async (request) => {
    if (named) return { tools: named.map((name) => ({ name, inputSchema: { type: "object" } })) };
    const count = kind === "tools" ? Number(a) : 3;
    const pageSize = kind === "tools" ? Number(b) : 3;
    const from = Number(request.params?.cursor ?? 0);
    const tools = [];
    for (let i = from; i < Math.min(count, from + pageSize); i += 1)
      tools.push({ name: `tool_${i}`, inputSchema: { type: "object" } });
    const next = from + pageSize;
    return next < count ? { tools, nextCursor: String(next) } : { tools };
  });
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    if (named?.includes(request.params.name)) return { content: [{ type: "text", text: `ran ${request.params.name}` }] };
    const answer = kind === "vidiq" ? vidIQ[a]?.[request.params.name] : undefined;
    return answer ?? failure(`No tool ${request.params.name}.`);
  });
  return server;
}

const sessions = new Map();

const httpsServer = https.createServer({ cert: fs.readFileSync(certificate), key: fs.readFileSync(key) }, async (req, res) => {
  let body = "";
  for await (const chunk of req) body += chunk;
  const message = body ? JSON.parse(body) : {};
  const seen = { method: message.method ?? null, auth: req.headers.authorization ?? null };
  if (message.method === "tools/call") {
    seen.tool = message.params.name;
    seen.arguments = message.params.arguments;
  }
  process.stdout.write(`SEEN ${JSON.stringify(seen)}\n`);
  const id = req.headers["mcp-session-id"];
  let transport = id ? sessions.get(id) : undefined;
  if (!transport) {
    transport = new StreamableHTTPServerTransport({
      sessionIdGenerator: () => randomUUID(),
      onsessioninitialized: (sessionId) => sessions.set(sessionId, transport),
    });
    await makeServer(req.url).connect(transport);
  }
  await transport.handleRequest(req, res, message);
});

httpsServer.listen(0, "127.0.0.1", () => {
  process.stdout.write(`PORT ${httpsServer.address().port}\n`);
});
