// Test-only: the official TypeScript MCP client against one of our servers. It connects
// (initialize and notifications/initialized), lists the tools, calls "echo" and "fail",
// pings, and prints what it saw as one JSON object. Usage:
//   node sdk-client.cjs <folder holding node_modules> <server URL>
const path = require("node:path");
const { createRequire } = require("node:module");

async function main() {
  const [modules, url] = process.argv.slice(2);
  const load = createRequire(path.join(modules, "package.json"));
  const { Client } = load("@modelcontextprotocol/sdk/client/index.js");
  const { StreamableHTTPClientTransport } = load("@modelcontextprotocol/sdk/client/streamableHttp.js");

  const client = new Client({ name: "sdk-check", version: "1.0.0" });
  const transport = new StreamableHTTPClientTransport(new URL(url));
  await client.connect(transport);
  const seen = {
    protocolVersion: transport.protocolVersion,
    sessionId: transport.sessionId ?? null,
    server: client.getServerVersion(),
    capabilities: client.getServerCapabilities(),
    instructions: client.getInstructions(),
    tools: (await client.listTools()).tools,
    echo: await client.callTool({ name: "echo", arguments: { text: "héllo ✓" } }),
    fail: await client.callTool({ name: "fail", arguments: {} }),
    ping: await client.ping(),
  };
  try {
    await client.callTool({ name: "missing", arguments: {} });
    seen.missing = "answered";
  } catch (error) {
    seen.missing = { code: error.code, message: error.message };
  }
  await client.close();
  process.stdout.write(JSON.stringify(seen));
}

main().catch((error) => {
  process.stderr.write(`sdk-client: ${error.stack || error}\n`);
  process.exit(1);
});
