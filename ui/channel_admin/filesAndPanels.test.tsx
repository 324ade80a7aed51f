import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../api/context';
import type { Attachment, ChannelMember } from '../api/types';
import { BASE, deferred, Failure, fakeInstance, type Route } from '../conversation/channel/fakeInstance';
import { message } from '../realtime/testing/fixtures';
import { usePresenceStore } from '../realtime/presenceStore';
import { useAppStore } from '../state/appStore';
import { AttachmentPreview } from './AttachmentPreview';
import { FilesTab } from './FilesTab';
import { filterFiles, filterPanelMembers, filterTabMembers } from './filters';
import { MembersPanel } from './MembersPanel';
import { PinsList } from './PinsList';
import { previewImage } from './previewImage';
import { filesTabSizeText, previewSizeText } from './sizeText';

function withApi(routes: Record<string, Route | unknown>, ui: ReactNode) {
  const instance = fakeInstance(routes);
  const view = render(
    <ApiProvider client={instance.client} baseUrl={BASE}>
      {ui}
    </ApiProvider>,
  );
  return { ...instance, view };
}

function file(id: string, fields: Partial<Attachment> = {}): Attachment {
  return {
    id,
    name: `${id}.txt`,
    url: `/files/${id}`,
    previewUrl: null,
    contentType: 'text/plain',
    size: 0,
    attachableId: `doc-${id}`,
    sharedBy: 'Léa',
    ...fields,
  };
}

beforeEach(() => {
  useAppStore.getState().reset();
  usePresenceStore.setState({ onlineUsers: {} });
  document.body.style.overflow = '';
});

describe('size texts', () => {
  it.each([
    [undefined, '', ''],
    [0, '', ''],
    [512, '512 B', '512 B'],
    [1536, '1.5 KB', '2 KB'],
    [1024 * 1024, '1.0 MB', '1.0 MB'],
    [5 * 1024 * 1024 + 300 * 1024, '5.3 MB', '5.3 MB'],
  ])('%s bytes: "%s" in the files tab, "%s" in the preview', (bytes, tabText, previewText) => {
    expect(filesTabSizeText(bytes)).toBe(tabText);
    expect(previewSizeText(bytes)).toBe(previewText);
  });
});

describe('preview image choice', () => {
  it.each([
    ['an image shows itself', { contentType: 'image/png', url: 'u', previewUrl: 'p' }, 'u'],
    ['an image without url shows its small picture', { contentType: 'image/png', url: '', previewUrl: 'p' }, 'p'],
    ['a PDF shows its small picture', { contentType: 'application/pdf', url: 'u', previewUrl: 'p' }, 'p'],
    ['a PDF without one shows none', { contentType: 'application/pdf', url: 'u', previewUrl: null }, null],
  ])('%s', (_, attachment, expected) => {
    expect(previewImage(attachment)).toBe(expected);
  });
});

describe('filters', () => {
  const people = [{ name: 'Anne  Marie' }, { name: 'Bob' }];
  it('two blanks keep every member in the details tab, only double-blank names in the panel', () => {
    expect(filterTabMembers(people, '  ')).toEqual(people);
    expect(filterPanelMembers(people, '  ')).toEqual([{ name: 'Anne  Marie' }]);
    expect(filterTabMembers(people, 'bo')).toEqual([{ name: 'Bob' }]);
  });
  it('a single blank keeps every file; a file without a name never matches a search', () => {
    const files = [{ name: 'Plan.pdf' }, { name: null }, { name: 'notes' }];
    expect(filterFiles(files, ' ')).toEqual(files);
    expect(filterFiles(files, 'PLAN')).toEqual([{ name: 'Plan.pdf' }]);
    expect(filterFiles(files, 'n')).toEqual([{ name: 'Plan.pdf' }, { name: 'notes' }]);
  });
});

describe('FilesTab', () => {
  const files = [
    file('f1', { name: 'Rapport.pdf', contentType: 'application/pdf', size: 1536 }),
    file('f2', { name: 'Logo.png', contentType: 'image/png', previewUrl: '/previews/f2', size: 512 }),
    file('f3', { name: 'Contrat.docx', contentType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' }),
    file('f4', { name: '', contentType: 'application/zip', size: 2 * 1024 * 1024 }),
  ];

  it('lists the files with sharer, size, type icon or picture', async () => {
    withApi({ 'GET /channels/c1/attachments': { attachments: files } }, <FilesTab channelId="c1" attachmentsVersion={0} />);
    const rows = await screen.findAllByRole('listitem');
    const row = (id: string) => rows.find((r) => r.getAttribute('data-file') === id)!;
    expect(row('f1').textContent).toContain('Partagé par Léa · 1.5 KB');
    expect(row('f1').querySelector('[data-icon]')?.getAttribute('data-icon')).toBe('document');
    expect(row('f1').querySelector('[data-icon]')?.getAttribute('class')).toContain('text-red');
    expect(row('f3').querySelector('[data-icon]')?.getAttribute('data-icon')).toBe('document');
    expect(row('f3').textContent).not.toContain('·');
    expect(row('f2').querySelector('img')?.getAttribute('src')).toBe(`${BASE}/previews/f2`);
    expect(row('f4').textContent).toContain('Documents');
    expect(row('f4').querySelector('[data-icon]')?.getAttribute('data-icon')).toBe('file');
    const link = within(row('f1')).getByRole('link', { name: 'Ouvrir dans Pelmar' });
    expect(link.getAttribute('href')).toBe(`${BASE}/documents/files/doc-f1`);
  });

  it('shows placeholders during each load and keeps the list when a reload fails', async () => {
    const second = deferred<unknown>();
    let calls = 0;
    const { view, client } = withApi(
      { 'GET /channels/c1/attachments': () => (++calls === 1 ? { attachments: files } : second.promise) },
      <FilesTab channelId="c1" attachmentsVersion={0} />,
    );
    expect(screen.getAllByTestId('file-placeholder')).toHaveLength(5);
    await screen.findByText('Rapport.pdf');
    view.rerender(
      <ApiProvider client={client} baseUrl={BASE}>
        <FilesTab channelId="c1" attachmentsVersion={1} />
      </ApiProvider>,
    );
    expect(screen.getAllByTestId('file-placeholder')).toHaveLength(5);
    await act(async () => second.resolve(new Failure(500)));
    await screen.findByText('Rapport.pdf');
    expect(calls).toBe(2);
  });

  it('filters by name and says so when nothing is left', async () => {
    withApi({ 'GET /channels/c1/attachments': { attachments: files } }, <FilesTab channelId="c1" attachmentsVersion={0} />);
    await screen.findByText('Rapport.pdf');
    const search = screen.getByPlaceholderText('Rechercher des documents...');
    fireEvent.change(search, { target: { value: ' ' } });
    expect(screen.getAllByRole('listitem')).toHaveLength(4);
    fireEvent.change(search, { target: { value: 'LOGO' } });
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun document partagé')).toBeTruthy();
  });

  it('opens the preview with resolved addresses', async () => {
    withApi({ 'GET /channels/c1/attachments': { attachments: files } }, <FilesTab channelId="c1" attachmentsVersion={0} />);
    fireEvent.click(await screen.findByText('Logo.png'));
    const preview = screen.getByTestId('attachment-preview');
    expect(preview.querySelector('img')?.getAttribute('src')).toBe(`${BASE}/files/f2`);
    expect(within(preview).getByText('512 B')).toBeTruthy();
    expect(within(preview).getByRole('link', { name: 'Télécharger' }).getAttribute('download')).toBe('Logo.png');
  });
});

describe('AttachmentPreview', () => {
  const pdf = { name: 'Plan.pdf', url: `${BASE}/files/p`, previewUrl: '', contentType: 'application/pdf', size: 1536, attachableId: 'd1' };

  it('shows the no-preview card, the preview size format and the document page link', () => {
    withApi({}, <AttachmentPreview request={pdf} onClose={() => {}} />);
    const preview = screen.getByTestId('attachment-preview');
    expect(within(preview).getByText('Aucun aperçu disponible')).toBeTruthy();
    expect(within(preview).getByText('2 KB')).toBeTruthy();
    const pages = within(preview).getAllByRole('link', { name: /Ouvrir dans Pelmar/ });
    expect(pages[0].getAttribute('href')).toBe(`${BASE}/documents/files/d1`);
    expect(within(preview).getAllByRole('link', { name: /Télécharger/ })).toHaveLength(2);
  });

  it('has no download without an address', () => {
    withApi({}, <AttachmentPreview request={{ ...pdf, url: '' }} onClose={() => {}} />);
    expect(screen.queryByRole('link', { name: /Télécharger/ })).toBeNull();
  });

  it('closes on Escape and on the layer, not on the picture; the page behind does not scroll meanwhile', () => {
    const onClose = vi.fn();
    const image = { ...pdf, contentType: 'image/jpeg', name: 'photo.jpg' };
    const { view } = withApi({}, <AttachmentPreview request={image} onClose={onClose} />);
    expect(document.body.style.overflow).toBe('hidden');
    fireEvent.click(screen.getByRole('img', { name: 'photo.jpg' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId('attachment-preview'));
    expect(onClose).toHaveBeenCalledTimes(2);
    view.unmount();
    expect(document.body.style.overflow).toBe('');
  });

  it('draws nothing without an attachment', () => {
    const { view } = withApi({}, <AttachmentPreview request={null} onClose={() => {}} />);
    expect(view.container.innerHTML).toBe('');
  });
});

describe('PinsList', () => {
  it('lists the pins in the order received, a deleted message drawn as deleted', async () => {
    const pins = [
      { id: 'p1', message: message({ id: 'm1', senderName: 'Léa', content: '**Important**', createdAt: '2026-02-01T10:00:00Z' }) },
      {
        id: 'p2',
        message: message({ id: 'm2', senderName: 'Bob', content: 'secret', createdAt: '2026-02-02T10:00:00Z', deletedAt: '2026-02-03T10:00:00Z' }),
      },
    ];
    withApi({ 'GET /channels/c1/pins': { pins } }, <PinsList channelId="c1" />);
    expect(screen.getByRole('status')).toBeTruthy();
    const cards = await screen.findAllByRole('listitem');
    expect(cards.map((c) => c.getAttribute('data-pin'))).toEqual(['p1', 'p2']);
    expect(within(cards[0]).getByText('Important').tagName).toBe('STRONG');
    expect(within(cards[1]).getByText('Ce message a été supprimé.')).toBeTruthy();
    expect(within(cards[1]).queryByText('secret')).toBeNull();
  });

  it('says when nothing is pinned, an absent list included', async () => {
    withApi({ 'GET /channels/c1/pins': {} }, <PinsList channelId="c1" />);
    expect(await screen.findByText('Aucun message épinglé')).toBeTruthy();
  });
});

describe('MembersPanel', () => {
  const members: ChannelMember[] = [
    { id: 'u1', name: 'Anne  Marie', type: 'User', online: false, role: 'owner' },
    { id: 'u2', name: 'Bob', type: 'User', online: false, role: 'admin' },
    { id: 'u3', name: 'Orion', type: 'Agent', online: false, role: 'member' },
  ];

  it('reloads when the members version grows, showing "Loading..." meanwhile', async () => {
    let list = members;
    const { sent } = withApi({ 'GET /channels/c1/members': () => ({ members: list }) }, <MembersPanel channelId="c1" onClose={() => {}} />);
    expect(screen.getByText('Loading...')).toBeTruthy();
    await screen.findByText('Bob');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Membres (3)');
    list = members.slice(0, 2);
    act(() => useAppStore.getState().bumpMembersVersion('c1'));
    expect(screen.getByText('Loading...')).toBeTruthy();
    // Drawn again from the new answer: Bob back, Orion gone.
    await screen.findByText('Bob');
    expect(screen.queryByText('Orion')).toBeNull();
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Membres (2)');
    expect(sent('GET /channels/c1/members')).toHaveLength(2);
  });

  it('draws an agent online in its group, marks owner and admin, filters blanks as typed', async () => {
    withApi({ 'GET /channels/c1/members': { members } }, <MembersPanel channelId="c1" onClose={() => {}} />);
    await screen.findByText('Bob');
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['AGENTS — 1', 'HORS LIGNE — 2']);
    const orion = screen.getByText('Orion').closest('li')!;
    expect(within(orion).getByRole('img', { name: 'en ligne' })).toBeTruthy();
    expect(screen.getByText('Anne  Marie', { normalizer: (s) => s }).closest('li')!.querySelector('[title="Owner"]')).toBeTruthy();
    expect(screen.getByText('Bob').closest('li')!.querySelector('[title="Admin"]')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Rechercher un membre...'), { target: { value: '  ' } });
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(screen.getByText('Anne  Marie', { normalizer: (s) => s })).toBeTruthy();
  });

  it('closes with its "Fermer" button', async () => {
    const onClose = vi.fn();
    withApi({ 'GET /channels/c1/members': { members } }, <MembersPanel channelId="c1" onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(onClose).toHaveBeenCalled();
  });
});
