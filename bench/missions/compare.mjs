// Two builds through the real-host missions benchmark, run in turn (A, B, A, B, …) so that
// the load of a shared machine falls on both alike; prints each figure's median and range.
//   node bench/missions/compare.mjs BUILD_A BUILD_B [RUNS]
// A build is a directory with host/velnix and dev-instance/velnix-dev-instance. Run it under
// dbus-run-session and xvfb-run as realhost.mjs is.
import { spawnSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [buildA, buildB] = process.argv.slice(2, 4).map((p) => resolve(p));
const RUNS = Number(process.argv[4] ?? 5);
const realhost = fileURLToPath(new URL('./realhost.mjs', import.meta.url));

/** The figures of one run's output, by name. */
const FIGURES = [
  ['open (ms)', /open the mission until every event is counted: (\d+) ms/],
  ['one more live event (ms)', /one more live event, sent to shown: (\d+) ms/],
  ['frames in 10 s', /live events in \d+ s: (\d+) frames/],
  ['longest frame (ms)', /longest (\d+) ms/],
  ['frames over 50 ms', /over 50 ms: (\d+)/],
  ['CPU while events arrive (ms per 10 s)', /while the live events arrived: (\d+) ms/],
  ['CPU with no event arriving (ms/s)', /no event arriving: (\d+) ms per second/],
  ['PSS with the view − without (MiB)', /^host PSS .* difference (-?[\d.]+) MiB/m],
  ['private with the view − without (MiB)', /^host private memory .* difference (-?[\d.]+) MiB/m],
  ['settled PSS with the view − without (MiB)', /settled, .* host PSS: .* difference (-?[\d.]+) MiB/],
  ['settled private with the view − without (MiB)', /settled, .* host private memory: .* difference (-?[\d.]+) MiB/],
];

function runOnce(build) {
  const result = spawnSync(
    process.execPath,
    [realhost, join(build, 'host/velnix'), join(build, 'dev-instance/velnix-dev-instance')],
    { encoding: 'utf8', timeout: 300_000 },
  );
  const figures = {};
  for (const [name, pattern] of FIGURES) {
    const match = pattern.exec(result.stdout);
    if (match) figures[name] = Number(match[1]);
  }
  if (Object.keys(figures).length < FIGURES.length) console.log(`incomplete run of ${build}:\n${result.stdout}${result.stderr.slice(-2000)}`);
  return figures;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const runs = { A: [], B: [] };
const loads = [];
for (let i = 0; i < RUNS; i++) {
  for (const [label, build] of [['A', buildA], ['B', buildB]]) {
    loads.push(loadavg()[0]);
    const figures = runOnce(build);
    runs[label].push(figures);
    console.log(`run ${i + 1} ${label}: ${JSON.stringify(figures)}`);
  }
}

const summary = (label, name) => {
  const values = runs[label].map((figures) => figures[name]).filter((v) => v !== undefined);
  if (values.length === 0) return 'no value';
  const shown = (value) => Math.round(value * 10) / 10;
  return `${shown(median(values))} (${Math.min(...values)}–${Math.max(...values)})`;
};
console.log(`A = ${buildA}\nB = ${buildB}\n${RUNS} runs each, in turn; load average at the runs' starts ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}`);
for (const [name] of FIGURES) console.log(`${name}: A ${summary('A', name)} | B ${summary('B', name)}`);
