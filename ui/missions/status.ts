// The mission status vocabulary: labels and the families views and the tracker test for.

interface StatusTraits {
  label: string;
  active: boolean;
  dormant: boolean;
  settled: boolean;
  opensRun: boolean;
}

const STATUSES: Readonly<Record<string, StatusTraits>> = {
  queued: { label: 'En file', active: true, dormant: false, settled: false, opensRun: true },
  claimed: { label: 'Attribué', active: true, dormant: false, settled: false, opensRun: true },
  provisioned: { label: 'Sandbox prêt', active: true, dormant: false, settled: false, opensRun: true },
  running: { label: 'En cours', active: true, dormant: false, settled: false, opensRun: false },
  needs_input: { label: 'En attente de vous', active: true, dormant: false, settled: false, opensRun: false },
  harvested: { label: 'Finalisation', active: true, dormant: false, settled: true, opensRun: false },
  done: { label: 'Terminé', active: false, dormant: true, settled: true, opensRun: false },
  failed: { label: 'Échec', active: false, dormant: true, settled: true, opensRun: false },
  cancelled: { label: 'Annulé', active: false, dormant: true, settled: true, opensRun: false },
};

export type MissionStatus = string | null | undefined;

function traits(status: MissionStatus): StatusTraits | undefined {
  return status != null && Object.hasOwn(STATUSES, status) ? STATUSES[status] : undefined;
}

/** What views show for a status; an unknown value is shown as it is. */
export function statusLabel(status: MissionStatus): string {
  return traits(status)?.label ?? status ?? '';
}

/** The agent is at work or about to be. A mission without a status yet counts as active. */
export function isActiveStatus(status: MissionStatus): boolean {
  if (status == null) return true;
  return traits(status)?.active ?? false;
}

/** The run has ended; the agent can be woken. */
export function isDormantStatus(status: MissionStatus): boolean {
  return traits(status)?.dormant ?? false;
}

/** The run will produce nothing more. A missing status is not settled. */
export function isSettledStatus(status: MissionStatus): boolean {
  return traits(status)?.settled ?? false;
}

/** A message posted in the channel in this status restarts the agent. */
export function isContinuableStatus(status: MissionStatus): boolean {
  return isDormantStatus(status) || status === 'harvested';
}

/** Marks the start of a run in a history whose events carry no run id. */
export function opensRun(status: MissionStatus): boolean {
  return traits(status)?.opensRun ?? false;
}

export function isNeedsInput(status: MissionStatus): boolean {
  return status === 'needs_input';
}
