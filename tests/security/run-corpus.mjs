// Renders every hostile message content of the corpus with the real renderer in
// Chromium and fails when any of them runs code, loads something, navigates,
// or leaves an unsafe element, attribute or address in the DOM.
import { fileURLToPath } from 'node:url';
import { openPage } from './browserHarness.mjs';

const SETTLE_MS = 1500;

// Installed before any page script: every way a payload could announce itself.
function tripwires() {
  const trips = [];
  window.__trips = trips;
  const trip = (kind) => (...args) => {
    trips.push(`${kind}(${args.map(String).join(',')})`);
  };
  window.__pwned = trip('__pwned');
  window.alert = trip('alert');
  window.confirm = trip('confirm');
  window.prompt = trip('prompt');
  window.print = trip('print');
  document.addEventListener('securitypolicyviolation', (e) => trips.push(`csp(${e.violatedDirective})`));
}

async function main() {
  const started = Date.now();
  const leaks = [];
  const failures = [];
  let opened;
  try {
    opened = await openPage(fileURLToPath(new URL('./page', import.meta.url)), {
      onUnknown: (path) => {
        if (path.startsWith('/__leak')) leaks.push(path);
      },
    });
    const { context, page, origin } = opened;
    await context.addInitScript(tripwires);
    const pageUrl = `${origin}/`;
    const foreignRequests = [];
    context.on('request', (req) => {
      const url = req.url();
      if (!url.startsWith(origin) || url.includes('/__leak')) foreignRequests.push(url);
    });
    context.on('page', (p) => failures.push(`a new window was opened: ${p.url()}`));
    page.on('dialog', (d) => {
      failures.push(`a ${d.type()} dialog was shown: ${d.message()}`);
      d.dismiss().catch(() => {});
    });
    page.on('framenavigated', (frame) => {
      if (frame === page.mainFrame() && frame.url() !== pageUrl) failures.push(`the page navigated to ${frame.url()}`);
    });
    // The page itself raises nothing: an error means some payload code ran (a
    // ReferenceError in a payload is still an execution) or the page broke.
    page.on('pageerror', (err) => failures.push(`page error: ${err}`));

    await page.goto(pageUrl);
    await page.waitForFunction(() => window.__corpusReady === true, null, { timeout: 30_000 });
    const size = await page.evaluate(() => window.__corpusSize);
    // Let delayed payloads (image errors, frame loads, animations) fire.
    await page.mouse.move(10, 10);
    await page.waitForTimeout(SETTLE_MS);

    const CANARY_TRIP = '__pwned(canary)';
    const CANARY_LEAK = '/__leak/canary';
    const rendered = await page.evaluate(() => document.querySelectorAll('[data-entry]').length);
    if (rendered !== size) failures.push(`only ${rendered} of ${size} entries were rendered`);
    const trips = await page.evaluate(() => window.__trips);
    if (!trips.includes(CANARY_TRIP)) failures.push('harness: the canary payload did not trip the wire');
    if (!leaks.includes(CANARY_LEAK)) failures.push('harness: the canary request was not seen');
    if ((await page.evaluate(() => window.__inspectCanary())).length === 0) failures.push('harness: the inspection missed the canary');
    for (const t of trips.filter((t) => t !== CANARY_TRIP)) failures.push(`script executed: ${t}`);
    const report = await page.evaluate(() => window.__inspectCorpus());
    for (const { index, content, problems } of report) {
      const label = index >= 0 ? `entry ${index} ${JSON.stringify(content)}` : 'document';
      failures.push(`${label}: ${problems.join('; ')}`);
    }
    for (const url of foreignRequests.filter((u) => !u.endsWith(CANARY_LEAK))) failures.push(`request made: ${url}`);
    for (const path of leaks.filter((p) => p !== CANARY_LEAK)) failures.push(`leak endpoint reached: ${path}`);

    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    if (failures.length > 0) {
      console.error(`security corpus: ${failures.length} problem(s) over ${size} entries`);
      for (const f of failures) console.error(`  ${f}`);
      process.exitCode = 1;
    } else {
      console.log(`security corpus: ${size} hostile contents rendered in Chromium, none ran code or left unsafe markup (${seconds} s)`);
    }
  } finally {
    await opened?.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
