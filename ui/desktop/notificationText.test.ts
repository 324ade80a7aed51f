import { describe, expect, it } from 'vitest';
import { cleanedText, messageNotification, mentionsUser } from './notificationText';

const ME = '0b7c2a1e-9f3d-4c2a-8e1b-5d6f7a8b9c0d';

describe('cleaned text', () => {
  it.each([
    ['absent content', undefined, ''],
    ['a person and a channel mention', `Salut @[Camille Dupont](${ME}), vois #[général](aa-11) !`, 'Salut @Camille Dupont, vois @général !'],
    ['a document mention', 'Lis +[Plan Q3](12ab-34cd)', 'Lis @Plan Q3'],
    ['Markdown markup', '**gras** _it_ ~~barré~~ `code` > cité # titre [lien](x)', 'gras it barré code cité titre lienx'],
    ['runs of whitespace and line breaks', '  un\n\n  deux\tTrois  ', 'un deux Trois'],
    ['a mention whose identifier is not hexadecimal stays text', '@[Jo](zz-99)', '@Jozz-99'],
  ])('%s', (_name, content, expected) => {
    expect(cleanedText(content)).toBe(expected);
  });

  it('keeps 120 characters of a 500-character message', () => {
    expect(cleanedText('a'.repeat(500))).toHaveLength(120);
  });

  it('never cuts an emoji in half at the limit', () => {
    const text = cleanedText('x'.repeat(119) + '🎉🎉');
    expect(Array.from(text)).toHaveLength(120);
    expect(text.endsWith('🎉')).toBe(true);
  });
});

describe('mentions and titles', () => {
  it('finds the end of a mention token naming the user, and nothing without both', () => {
    expect(mentionsUser(`@[Moi](${ME})`, ME)).toBe(true);
    expect(mentionsUser(`@[Autre](ffff-0000)`, ME)).toBe(false);
    expect(mentionsUser(`@[Moi](${ME})`, '')).toBe(false);
    expect(mentionsUser('', ME)).toBe(false);
  });

  it('titles a mention with the suffix and falls back to "Nouveau message"', () => {
    expect(messageNotification('Julien', `@[Moi](${ME}) tu viens ?`, ME)).toEqual({
      title: 'Julien vous a mentionné',
      body: '@Moi tu viens ?',
    });
    expect(messageNotification('', '**  **', ME)).toEqual({ title: 'Nouveau message', body: 'Nouveau message' });
  });
});
