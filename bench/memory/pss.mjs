// Proportional set size (PSS) of a process tree, read from /proc: the fair share of the
// memory the processes use, shared pages split between their users.
import { readdirSync, readFileSync } from 'node:fs';

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The name (field 2) may hold blanks and parentheses: fields resume after the last ")".
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

function pssKb(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

/** The root and all its descendants with their PSS in kB (root first). */
export function processTree(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(entry);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const tree = [];
  const queue = [rootPid];
  while (queue.length > 0) {
    const pid = queue.shift();
    tree.push({ pid, name: nameOf(pid), pssKb: pssKb(pid) });
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

export const totalMiB = (tree) => tree.reduce((sum, p) => sum + p.pssKb, 0) / 1024;

/** "name 12.3" per process, largest first, for a breakdown line. */
export function breakdown(tree) {
  return [...tree]
    .filter((p) => p.pssKb > 512)
    .sort((a, b) => b.pssKb - a.pssKb)
    .map((p) => `${p.name} ${(p.pssKb / 1024).toFixed(1)}`)
    .join(', ');
}
