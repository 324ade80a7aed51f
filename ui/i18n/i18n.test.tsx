import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { i18n, t, useT } from './i18n';

describe('lookup', () => {
  it('answers the French text when the French table holds the key', () => {
    expect(t('common.typing')).toBe("est en train d'écrire...");
  });

  it('falls back to the English text when only the English table holds the key', () => {
    // Test-only key; each test file gets its own module instance.
    i18n.addResource('en', 'velnix', 'common.onlyInEnglish', 'English only');
    expect(t('common.onlyInEnglish', 'défaut')).toBe('English only');
  });

  it.each([
    ['a plain default', () => t('channels.createChannel', 'Créer un canal'), 'Créer un canal'],
    ['a defaultValue option', () => t('settings.title', { defaultValue: 'Paramètres' }), 'Paramètres'],
    ['no default: the key itself', () => t('common.unreadPage.allRead'), 'common.unreadPage.allRead'],
    ['a key with a colon', () => t('activity.projectStatus.weird:value'), 'activity.projectStatus.weird:value'],
    ['a group key with a default', () => t('common.agentStatus', 'défaut'), 'défaut'],
    ['a group key without default', () => t('activity.projectStatus'), 'activity.projectStatus'],
    ['a table key ignores the default', () => t('common.home', 'Maison'), 'Accueil'],
  ])('with %s', (_label, lookup, expected) => {
    expect(lookup()).toBe(expected);
  });

  describe('key families built at run time', () => {
    const projectBadge = (status: string) => t(`activity.projectStatus.${status}`, status);
    const agentStatus = (status: string) => t(`common.agentStatus.${status}`, t('common.typing'));

    it.each([
      ['pending_approval', 'En attente'],
      ['archived', 'Archivé'],
      ['on_hold', 'on_hold'],
    ])('project status %s shows %s', (status, shown) => {
      expect(projectBadge(status)).toBe(shown);
    });

    it.each([
      ['thinking', 'réfléchit en profondeur...'],
      ['dancing', "est en train d'écrire..."],
      ['', "est en train d'écrire..."],
    ])('agent status %j shows %s', (status, shown) => {
      expect(agentStatus(status)).toBe(shown);
    });

    it.each([
      ['unreadPage.title', 'Messages non lus'],
      ['browseChannels', 'Parcourir les canaux'],
      ['profilePage.title', 'Profil'],
      ['settingsPage.title', 'Paramètres'],
      ['home', 'Accueil'],
    ])('history label %s shows %s', (label, shown) => {
      expect(t(`common.${label}`)).toBe(shown);
    });
  });

  describe('placeholders', () => {
    it.each([
      ['ampersand and angle brackets', 'R&D <team>', 'Retirer de « R&D <team> »'],
      ['quotes', `"A" 'B'`, `Retirer de « "A" 'B' »`],
      ['braces of its own', '{{count}}', 'Retirer de « {{count}} »'],
      ['a nesting marker', '$t(common.home)', 'Retirer de « $t(common.home) »'],
    ])('inserts a section name with %s unchanged', (_label, name, expected) => {
      expect(t('common.removeFromSection', { name })).toBe(expected);
    });

    it.each([
      [2, '2 réponses'],
      [15, '15 réponses'],
      [0, '0 réponses'],
    ])('common.replies with count %i', (count, expected) => {
      expect(t('common.replies', { count })).toBe(expected);
    });

    it('serves every count of the agent tools from one text', () => {
      expect([1, 3].map((count) => t('common.agentModal.tools', { count }))).toEqual(['1 outils', '3 outils']);
    });

    it('inserts the quiet hours', () => {
      expect(t('common.settingsPage.dndScheduleInfo', { start: '22:00', end: '08:00' })).toBe(
        'Les notifications sont suspendues de 22:00 à 08:00',
      );
    });

    it.each([
      [1, '1 message'],
      [4, '4 messages'],
    ])('chooses the plural form for a message count of %i', (count, expected) => {
      expect(t('common.unreadPage.messageCount', { count })).toBe(expected);
    });

    it('interpolates placeholders in a default text too', () => {
      expect(t('channels.unknown', { defaultValue: 'Bonjour {{name}}', name: '<b>' })).toBe('Bonjour <b>');
    });
  });
});

describe('useT', () => {
  it('gives views the same lookup', () => {
    function View() {
      const translate = useT();
      return (
        <p>
          {translate('common.sharedBy', { name: 'Zoé & <Léa>' })} | {translate('channels.name', 'Nom')}
        </p>
      );
    }
    render(<View />);
    expect(screen.getByText('Partagé par Zoé & <Léa> | Nom')).toBeTruthy();
  });
});

describe('useT across a language change', () => {
  it('draws views again in the new language', async () => {
    function View() {
      const translate = useT();
      return <p data-testid="label">{translate('common.typing')}</p>;
    }
    render(<View />);
    const before = screen.getByTestId('label').textContent;
    try {
      await act(async () => {
        await i18n.changeLanguage('en');
      });
      expect(before).toBe("est en train d'écrire...");
      expect(screen.getByTestId('label').textContent).toBe('is typing...');
    } finally {
      await act(async () => {
        await i18n.changeLanguage('fr');
      });
    }
    expect(screen.getByTestId('label').textContent).toBe(before);
  });
});
