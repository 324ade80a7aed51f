// CPU profile of the conversation page in Chromium: the functions with the most
// self time while opening channels. A tool for finding hot spots, not a benchmark.
//   NO_MINIFY=1 [PROFILE_SWITCH=1] node bench/conversation/profile.mjs [messages] [runs]
// PROFILE_SWITCH profiles switching channels in a mounted frame instead of mounting it.
import { selfTimes } from '../cpuProfile.mjs';
import { openConversationPage } from './harness.mjs';

const messages = Number(process.argv[2] ?? 50);
const runs = Number(process.argv[3] ?? 10);
const opened = await openConversationPage();
try {
  const { page } = opened;
  await page.evaluate((n) => window.__open({ messages: n }), messages);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  const mode = process.env.PROFILE_SWITCH ? '__switch' : '__open';
  for (let i = 0; i < runs; i += 1) await page.evaluate(([fn, n]) => window[fn]({ messages: n, pageAll: true }), [mode, messages]);
  const { profile } = await cdp.send('Profiler.stop');
  const self = selfTimes(profile);
  const total = self.reduce((sum, [, us]) => sum + us, 0);
  console.log(`self time over ${runs} opens of ${messages} messages: ${(total / 1000).toFixed(0)} ms sampled`);
  for (const [key, us] of self.slice(0, 30)) {
    console.log(`${(us / 1000).toFixed(1).padStart(8)} ms  ${key}`);
  }
} finally {
  await opened.close();
}
