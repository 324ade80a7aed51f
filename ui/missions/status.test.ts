import {
  isActiveStatus,
  isContinuableStatus,
  isDormantStatus,
  isSettledStatus,
  opensRun,
  statusLabel,
} from './status';

describe('mission statuses', () => {
  it.each([
    // status, label, active, dormant, settled, continuable, opens a run
    ['queued', 'En file', true, false, false, false, true],
    ['claimed', 'Attribué', true, false, false, false, true],
    ['provisioned', 'Sandbox prêt', true, false, false, false, true],
    ['running', 'En cours', true, false, false, false, false],
    ['needs_input', 'En attente de vous', true, false, false, false, false],
    ['harvested', 'Finalisation', true, false, true, true, false],
    ['done', 'Terminé', false, true, true, true, false],
    ['failed', 'Échec', false, true, true, true, false],
    ['cancelled', 'Annulé', false, true, true, true, false],
    ['paused_by_ops', 'paused_by_ops', false, false, false, false, false],
    ['toString', 'toString', false, false, false, false, false],
  ])('%s', (status, label, active, dormant, settled, continuable, opens) => {
    expect(statusLabel(status)).toBe(label);
    expect(isActiveStatus(status)).toBe(active);
    expect(isDormantStatus(status)).toBe(dormant);
    expect(isSettledStatus(status)).toBe(settled);
    expect(isContinuableStatus(status)).toBe(continuable);
    expect(opensRun(status)).toBe(opens);
  });

  it('a missing status is active, not settled, and has no label', () => {
    for (const missing of [null, undefined]) {
      expect(isActiveStatus(missing)).toBe(true);
      expect(isSettledStatus(missing)).toBe(false);
      expect(isDormantStatus(missing)).toBe(false);
      expect(statusLabel(missing)).toBe('');
    }
  });
});
