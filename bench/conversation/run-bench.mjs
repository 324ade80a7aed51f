// Conversation view benchmark in Chromium: opening a 50-message channel until its list is
// drawn in place, the rows in view (frame mounted from nothing, and switching channels in
// a mounted frame), drawing 1,000 messages, and the longest frame while scrolling 2,000.
// Prints figures; not part of the test suite.
//   node bench/conversation/run-bench.mjs [runs]
import { openConversationPage } from './harness.mjs';

const runs = Number(process.argv[2] ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const opened = await openConversationPage();
try {
  const { page, browser } = opened;
  const open50 = [];
  for (let i = 0; i < runs; i += 1) open50.push(await page.evaluate(() => window.__open({ messages: 50 })));
  const switch50 = [];
  for (let i = 0; i < runs; i += 1) switch50.push(await page.evaluate(() => window.__switch({ messages: 50 })));
  const draw1000 = [];
  for (let i = 0; i < Math.max(3, Math.floor(runs / 3)); i += 1) {
    draw1000.push(await page.evaluate(() => window.__open({ messages: 1000, pageAll: true })));
  }
  await page.evaluate(() => window.__open({ messages: 2000, pageAll: true }));
  const scroll = await page.evaluate(() => window.__scroll());

  console.log(`conversation view benchmark, Chromium ${browser.version()}`);
  console.log(`  open a 50-message channel, fully drawn: median ${median(open50).toFixed(1)} ms over ${open50.length} runs (min ${Math.min(...open50).toFixed(1)}, max ${Math.max(...open50).toFixed(1)})`);
  console.log(`  switch to a 50-message channel in the open frame, drawn: median ${median(switch50).toFixed(1)} ms over ${switch50.length} runs (min ${Math.min(...switch50).toFixed(1)}, max ${Math.max(...switch50).toFixed(1)})`);
  console.log(`  draw 1,000 messages:                    median ${median(draw1000).toFixed(1)} ms over ${draw1000.length} runs`);
  console.log(`  scroll 2,000 messages end to top:       longest frame ${scroll.longestMs.toFixed(1)} ms, median ${scroll.medianMs.toFixed(1)} ms over ${scroll.frames} frames`);
} finally {
  await opened.close();
}
