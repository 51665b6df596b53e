// Resolve hook behind node-compat.mjs: "fs" and "node:fs", imported from the conformance
// suite's own files, become fs-glob-shim.mjs.
const shim = new URL("./fs-glob-shim.mjs", import.meta.url).href;

export async function resolve(specifier, context, nextResolve) {
  if ((specifier === "fs" || specifier === "node:fs") && context.parentURL?.includes("/@modelcontextprotocol/conformance/"))
    return { url: shim, shortCircuit: true };
  return nextResolve(specifier, context);
}
