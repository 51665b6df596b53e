// Test-only: the official TypeScript MCP client against a live gateway lease. With "turn" it
// connects with the lease's bearer token, lists the tools, makes a safe read and an
// external write (which the gateway holds until the builder answers), and tries a wrong
// protocol version and a stream GET by hand. With "after" it only tries to connect again.
// With "tools" it lists the tools and, given a name in place of [read], calls that one tool.
// Prints what it saw as one JSON object. Usage:
//   node gateway-sdk-client.cjs <folder holding node_modules> <url> <token> <mode> [read] [write]
const path = require("node:path");
const { createRequire } = require("node:module");

async function main() {
  const [modules, url, token, mode, read, write] = process.argv.slice(2);
  const load = createRequire(path.join(modules, "package.json"));
  const { Client } = load("@modelcontextprotocol/sdk/client/index.js");
  const { StreamableHTTPClientTransport } = load("@modelcontextprotocol/sdk/client/streamableHttp.js");

  const headers = { Authorization: `Bearer ${token}` };
  const client = new Client({ name: "gateway-check", version: "1.0.0" });
  const transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
  if (mode === "after") {
    try {
      await client.connect(transport);
      process.stdout.write(JSON.stringify({ connected: true }));
    } catch (error) {
      process.stdout.write(JSON.stringify({ connected: false, code: error.code ?? null, message: String(error.message) }));
    }
    return;
  }

  if (mode === "tools") {
    await client.connect(transport);
    const seen = { tools: (await client.listTools()).tools.map((tool) => tool.name).sort() };
    if (read)
      seen.call = await client.callTool({ name: read, arguments: {} });
    await client.close();
    process.stdout.write(JSON.stringify(seen));
    return;
  }

  await client.connect(transport);
  const seen = {
    protocolVersion: transport.protocolVersion,
    server: client.getServerVersion(),
    tools: (await client.listTools()).tools.map((tool) => tool.name).sort(),
    read: await client.callTool({ name: read, arguments: {} }),
  };
  const started = Date.now();
  seen.write = await client.callTool({ name: write, arguments: {} });
  seen.writeWaitedMs = Date.now() - started;

  const list = JSON.stringify({ jsonrpc: "2.0", id: 9, method: "tools/list" });
  const wrongVersion = await fetch(url, {
    method: "POST",
    headers: { ...headers, "Content-Type": "application/json", Accept: "application/json, text/event-stream",
               "MCP-Protocol-Version": "1999-01-01" },
    body: list,
  });
  seen.wrongVersionStatus = wrongVersion.status;
  const stream = await fetch(url, { method: "GET", headers: { ...headers, Accept: "text/event-stream" } });
  seen.streamStatus = stream.status;
  seen.streamAllow = stream.headers.get("allow");
  await client.close();
  process.stdout.write(JSON.stringify(seen));
}

main().catch((error) => {
  process.stderr.write(`gateway-sdk-client: ${error.stack || error}\n`);
  process.exit(1);
});
