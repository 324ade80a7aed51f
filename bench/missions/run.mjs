// Loads the TypeScript benchmark through Vite's module runner and runs it.
// Usage: node --expose-gc bench/missions/run.mjs
import { runTypeScriptBench } from '../runTs.mjs';

await runTypeScriptBench('/bench/missions/bench.ts');
