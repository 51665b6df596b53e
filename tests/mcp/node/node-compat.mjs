// Test-only: loaded with `node --import` before the conformance suite. Where this Node lacks
// fs.globSync, the suite's own imports of "fs" resolve to a stand-in that adds it.
import * as fs from "node:fs";
import { register } from "node:module";

if (typeof fs.globSync !== "function") register("./node-compat-hooks.mjs", import.meta.url);
