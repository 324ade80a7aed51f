// Rendering benchmark: 10,000 distinct message bodies through the real renderer
// in Chromium. Prints figures; not part of the test suite.
//   node bench/rendering/run-bench.mjs [count]
import { fileURLToPath } from 'node:url';
import { openPage } from '../../tests/security/browserHarness.mjs';

const count = Number(process.argv[2] ?? 10_000);
const opened = await openPage(fileURLToPath(new URL('./page', import.meta.url)));
try {
  const { page, origin } = opened;
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => typeof window.__runBench === 'function');
  const r = await page.evaluate((n) => window.__runBench(n), count);
  const per = (ms, n = r.bodies) => `${(ms / n).toFixed(3)} ms/body`;
  console.log(`rendering benchmark, Chromium ${opened.context.browser()?.version() ?? ''}`);
  console.log(`  bodies:                          ${r.bodies}`);
  console.log(`  Markdown to HTML only:           ${r.markdownMs.toFixed(0)} ms total, ${per(r.markdownMs)}`);
  console.log(`  sanitizing only:                 ${r.sanitizeMs.toFixed(0)} ms total, ${per(r.sanitizeMs)}`);
  console.log(`  markup pipeline, uncached:       ${r.pipelineMs.toFixed(0)} ms total, ${per(r.pipelineMs)}`);
  console.log(`  mounted into the DOM, uncached:  ${r.mountColdMs.toFixed(0)} ms total, ${per(r.mountColdMs)}`);
  console.log(`  cached lookup, 1000 bodies:      ${r.cachedLookupMs.toFixed(2)} ms total, ${per(r.cachedLookupMs, 1000)}`);
  console.log(`  mounted into the DOM, cached:    ${r.mountWarm1000Ms.toFixed(0)} ms for 1000 bodies, ${per(r.mountWarm1000Ms, 1000)}`);
} finally {
  await opened.close();
}
