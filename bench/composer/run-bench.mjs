// Composer benchmark in Chromium: conversion cost of a 5,000-character message and
// keystroke-to-paint latency with a 5,000-character draft loaded. Prints figures only.
//   node bench/composer/run-bench.mjs [keystrokes]
import { fileURLToPath } from 'node:url';
import { openPage } from '../../tests/security/browserHarness.mjs';

const keystrokes = Number(process.argv[2] ?? 100);
const opened = await openPage(fileURLToPath(new URL('./page', import.meta.url)));
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
};
try {
  const { page, origin } = opened;
  await page.goto(`${origin}/`);
  await page.waitForSelector('.ProseMirror');
  const c = await page.evaluate(() => window.__conversion(100));
  console.log(`composer benchmark, Chromium ${opened.context.browser()?.version() ?? ''}`);
  console.log(`  message length:                 ${c.length} characters (round trip identical: ${c.roundTripEqual ? 'yes' : 'no'})`);
  console.log(`  parse markup → editor JSON:     ${c.parseMs.toFixed(3)} ms`);
  console.log(`  serialise editor JSON → markup: ${c.serializeMs.toFixed(3)} ms`);
  console.log(`  getJSON + serialise (per save): ${c.getJsonAndSerializeMs.toFixed(3)} ms`);
  console.log(`  load into the editor:           ${c.loadIntoEditorMs.toFixed(3)} ms`);

  await page.click('.ProseMirror');
  await page.keyboard.press('Control+End');
  await page.evaluate(() => (window.__latencies = []));
  for (let i = 0; i < keystrokes; i += 1) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(100);
  const latencies = await page.evaluate(() => window.__latencies);
  const draftLength = await page.evaluate(() => window.__draftLength);
  const s = stats(latencies);
  console.log(`  keystroke → paint, ${latencies.length} keys, ${draftLength}-character draft:`);
  console.log(`    median ${s.median.toFixed(2)} ms, p95 ${s.p95.toFixed(2)} ms, max ${s.max.toFixed(2)} ms`);
} finally {
  await opened.close();
}
