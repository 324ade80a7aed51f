// Test helpers: jsdom lacks the layout calls ProseMirror makes, and views need an API.
import type { Editor } from '@tiptap/core';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { Api } from '../../api/catalog';
import { ApiContext } from '../../api/context';

export function installLayoutShims(): void {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, bottom: 0, right: 0, width: 0, height: 0, toJSON: () => ({}) }) as DOMRect;
  const rects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= rect;
  Range.prototype.getClientRects ??= rects;
  Element.prototype.getClientRects ??= rects;
  Element.prototype.scrollIntoView ??= () => {};
  document.elementFromPoint ??= () => null;
}

export interface FakeApi {
  api: Api;
  get: ReturnType<typeof vi.fn>;
  post: ReturnType<typeof vi.fn>;
  uploadFile: ReturnType<typeof vi.fn>;
  searchDocuments: ReturnType<typeof vi.fn>;
  browseDocuments: ReturnType<typeof vi.fn>;
}

export function fakeApi(): FakeApi {
  const get = vi.fn(async (): Promise<unknown> => []);
  const post = vi.fn(async (): Promise<unknown> => ({}));
  const uploadFile = vi.fn(async (): Promise<unknown> => ({ id: 'x' }));
  const searchDocuments = vi.fn(async (): Promise<unknown> => []);
  const browseDocuments = vi.fn(async (): Promise<unknown> => ({ breadcrumb: [], entries: [], files: [] }));
  const api = {
    client: { get, post },
    baseUrl: 'http://instance.test',
    channels: { uploadFile, searchDocuments, browseDocuments },
  } as unknown as Api;
  return { api, get, post, uploadFile, searchDocuments, browseDocuments };
}

export function WithApi({ api, children }: { api: Api; children: ReactNode }) {
  return <ApiContext.Provider value={api}>{children}</ApiContext.Provider>;
}

/** The editor behind a rendered editor area. */
export function editorIn(container: HTMLElement, index = 0): Editor {
  const dom = container.querySelectorAll('.ProseMirror')[index] as (HTMLElement & { editor?: Editor }) | undefined;
  if (!dom?.editor) throw new Error('no editor rendered');
  return dom.editor;
}
