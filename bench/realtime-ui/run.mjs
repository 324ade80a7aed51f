// Loads the TypeScript benchmark through Vite's module runner and runs it.
// Usage: node --expose-gc bench/realtime-ui/run.mjs
import { runTypeScriptBench } from '../runTs.mjs';

await runTypeScriptBench('/bench/realtime-ui/bench.ts');
