// CPU time and wake-ups of every thread of a process tree, read from /proc.
//   schedstat: nanoseconds on a CPU; status: voluntary and involuntary context switches
//   (a thread that sleeps and wakes counts one voluntary switch per wake-up).
import { readdirSync, readFileSync } from 'node:fs';
import { processTree } from '../memory/pss.mjs';

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}

function threadSample(pid, tid) {
  const base = `/proc/${pid}/task/${tid}`;
  const schedstat = read(`${base}/schedstat`);
  const status = read(`${base}/status`);
  if (!schedstat || !status) return null;
  const switches = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
  return {
    name: (read(`${base}/comm`) ?? '?').trim(),
    cpuNs: Number(schedstat.split(' ')[0]),
    switches: switches('voluntary_ctxt_switches') + switches('nonvoluntary_ctxt_switches'),
  };
}

/** One reading of every thread under `rootPid`: Map("pid/tid" → { process, name, cpuNs, switches }). */
export function sampleTree(rootPid, { skipRoot = false } = {}) {
  const sample = new Map();
  for (const { pid, name: process } of processTree(rootPid).slice(skipRoot ? 1 : 0)) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      const thread = threadSample(pid, tid);
      if (thread) sample.set(`${pid}/${tid}`, { process, pid, ...thread });
    }
  }
  return sample;
}

/**
 * What happened between two readings `seconds` apart: per process and per thread,
 * CPU % of one core and wake-ups (context switches) per second. Threads born in between
 * count from zero.
 */
export function difference(before, after, seconds) {
  const threads = [];
  for (const [key, now] of after) {
    const then = before.get(key) ?? { cpuNs: 0, switches: 0 };
    threads.push({
      process: now.process,
      pid: now.pid,
      name: now.name,
      cpuPercent: ((now.cpuNs - then.cpuNs) / 1e9 / seconds) * 100,
      wakeupsPerSecond: (now.switches - then.switches) / seconds,
    });
  }
  const processes = new Map();
  for (const t of threads) {
    const p = processes.get(t.pid) ?? { process: t.process, pid: t.pid, cpuPercent: 0, wakeupsPerSecond: 0 };
    p.cpuPercent += t.cpuPercent;
    p.wakeupsPerSecond += t.wakeupsPerSecond;
    processes.set(t.pid, p);
  }
  const total = [...processes.values()].reduce(
    (sum, p) => ({ cpuPercent: sum.cpuPercent + p.cpuPercent, wakeupsPerSecond: sum.wakeupsPerSecond + p.wakeupsPerSecond }),
    { cpuPercent: 0, wakeupsPerSecond: 0 },
  );
  return { total, processes: [...processes.values()], threads };
}
