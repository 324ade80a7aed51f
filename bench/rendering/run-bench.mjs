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

  // Unbounded parsing of the larger texts takes tens of seconds: compared up to 10,000 characters.
  const rows = await page.evaluate(() => window.__runPathological([10_000, 40_000], 10_000));
  console.log('  pathological texts, one body each (whole pipeline / Markdown stage / Markdown without the budget):');
  const ms = (v) => (v === null ? '       –' : `${v.toFixed(1).padStart(7)} ms`);
  for (const row of rows) {
    console.log(`    ${row.name.padEnd(26)} ${String(row.chars).padStart(6)} chars ${ms(row.pipelineMs)} ${ms(row.markdownMs)} ${ms(row.unboundedMs)}`);
  }
} finally {
  await opened.close();
}
