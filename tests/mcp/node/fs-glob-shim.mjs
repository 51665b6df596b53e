// Test-only: the conformance suite imports fs.globSync, which Node gained in version 22;
// Node 18 and 20 run it with this stand-in, which knows the one form the suite uses
// ("**/<file name>": every file of that name below the folder).
import * as fs from "node:fs";
import path from "node:path";

export * from "node:fs";
export default fs;

export function globSync(pattern, options = {}) {
  const cwd = options.cwd ?? process.cwd();
  const match = /^\*\*\/([^/*?[\]{}]+)$/.exec(pattern);
  if (!match) throw new Error(`globSync stand-in: unsupported pattern ${pattern}`);
  const found = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(cwd, relative), { withFileTypes: true })) {
      const child = relative ? path.join(relative, entry.name) : entry.name;
      if (entry.isDirectory()) walk(child);
      else if (entry.name === match[1]) found.push(child);
    }
  };
  walk("");
  return found;
}
