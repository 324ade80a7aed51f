import { describe, expect, it } from 'vitest';
import { en } from './en';
import { fr } from './fr';
import { leafKeys, type TranslationTable } from './table';

function text(table: TranslationTable, key: string): string | undefined {
  let node: string | TranslationTable | undefined = table;
  for (const name of key.split('.')) node = typeof node === 'object' ? node[name] : undefined;
  return typeof node === 'string' ? node : undefined;
}

const frKeys = leafKeys(fr);
const enKeys = leafKeys(en);
const ALLOWED_PLACEHOLDERS = ['count', 'name', 'date', 'channel', 'start', 'end'];

describe('translation tables', () => {
  it('both hold 298 leaves and exactly the same keys', () => {
    expect(frKeys).toHaveLength(298);
    expect(enKeys).toHaveLength(298);
    expect([...enKeys].sort()).toEqual([...frKeys].sort());
  });

  it.each([
    ['activity', 11],
    ['activity.projectStatus', 7],
    ['activity.ticketStatus', 5],
  ])('group %s has %i plain keys', (group, size) => {
    const plain = frKeys.filter((key) => key.startsWith(`${group}.`) && !key.slice(group.length + 1).includes('.'));
    expect(plain).toHaveLength(size);
  });

  it('uses only top-level groups activity, common and nav, nav holding title and its sections', () => {
    expect(Object.keys(fr)).toEqual(['activity', 'common', 'nav']);
    expect(frKeys.filter((key) => key.startsWith('nav.')).sort()).toEqual(
      ['nav.sections.channels', 'nav.sections.directMessages', 'nav.title'].sort(),
    );
  });

  it('uses only the known placeholders, the same ones in both languages', () => {
    for (const key of frKeys) {
      const names = (value: string) => [...value.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
      const frNames = names(text(fr, key)!);
      expect(names(text(en, key)!), key).toEqual(frNames);
      for (const name of frNames) expect(ALLOWED_PLACEHOLDERS, key).toContain(name);
    }
  });

  it('uses the single ellipsis character only in common.newSection', () => {
    const withEllipsis = (table: TranslationTable) => leafKeys(table).filter((key) => text(table, key)!.includes('…'));
    expect(withEllipsis(fr)).toEqual(['common.newSection']);
    expect(withEllipsis(en)).toEqual(['common.newSection']);
  });

  it('holds no markup and no empty text', () => {
    for (const table of [fr, en]) {
      for (const key of leafKeys(table)) {
        expect(text(table, key), key).not.toMatch(/[<>]|^$/);
      }
    }
  });

  // A sample across groups, with the characters that are easy to get wrong.
  it.each([
    ['activity.projectStatus.pending_approval', 'En attente', 'Awaiting approval'],
    ['activity.reject', 'Annuler', 'Cancel'],
    ['common.removeFromSection', 'Retirer de « {{name}} »', 'Remove from "{{name}}"'],
    ['common.newSection', 'Nouvelle section…', 'New section…'],
    ['common.typing', "est en train d'écrire...", 'is typing...'],
    ['common.replies', '{{count}} réponses', '{{count}} replies'],
    ['common.detailsDeleteConfirm',
      'Êtes-vous sûr de vouloir supprimer définitivement ce canal ? Tous les messages, fichiers et données seront perdus. Cette action est irréversible.',
      'Are you sure you want to permanently delete this channel? All messages, files and data will be lost. This action cannot be undone.'],
    ['common.projectModal.descriptionPlaceholder',
      'Ex : Je dois rédiger un bail commercial pour un local au 12 rue de la Paix...',
      'E.g.: I need to draft a commercial lease for a premises at 12 rue de la Paix...'],
    ['common.settingsPage.dndScheduleInfo', 'Les notifications sont suspendues de {{start}} à {{end}}', 'Notifications are paused from {{start}} to {{end}}'],
    ['common.settingsPage.mentionsBypassDnd', 'Les @mentions percent le DND', '@mentions bypass DND'],
    ['common.agentModal.tools', '{{count}} outils', '{{count}} tools'],
    ['common.openInPelmar', 'Ouvrir dans Pelmar', 'Open in Pelmar'],
    ['common.unreadPage.messageCount_one', '{{count}} message', '{{count}} message'],
    ['nav.title', 'velnix', 'velnix'],
  ])('%s', (key, french, english) => {
    expect(text(fr, key)).toBe(french);
    expect(text(en, key)).toBe(english);
  });

  it('keeps the plural pair of the unread page message count', () => {
    expect(frKeys).toEqual(expect.arrayContaining(['common.unreadPage.messageCount_one', 'common.unreadPage.messageCount_other']));
  });
});
