import { Editor } from '@tiptap/core';
import { createRoot } from 'react-dom/client';
import type { Api } from '../../../ui/api/catalog';
import { ApiContext } from '../../../ui/api/context';
import { Composer } from '../../../ui/conversation/composer';
import { editorExtensions } from '../../../ui/conversation/composer/extensions';
import { parseMarkdown, serializeEditorContent } from '../../../ui/conversation/editorMarkdown';
import { makeMarkup } from './markup';

declare global {
  interface Window {
    __conversion: (rounds: number) => Record<string, number>;
    __latencies: number[];
    __draftLength: number;
  }
}

const markup = makeMarkup(5000);

function time(rounds: number, run: () => void): number {
  for (let i = 0; i < 5; i += 1) run();
  const start = performance.now();
  for (let i = 0; i < rounds; i += 1) run();
  return (performance.now() - start) / rounds;
}

window.__conversion = (rounds) => {
  const editor = new Editor({ extensions: editorExtensions(), content: parseMarkdown(markup) });
  const json = editor.getJSON();
  const result = {
    length: markup.length,
    roundTripEqual: serializeEditorContent(json) === markup ? 1 : 0,
    parseMs: time(rounds, () => parseMarkdown(markup)),
    serializeMs: time(rounds, () => serializeEditorContent(json)),
    getJsonAndSerializeMs: time(rounds, () => serializeEditorContent(editor.getJSON())),
    loadIntoEditorMs: time(Math.max(1, rounds / 10), () => editor.commands.setContent(parseMarkdown(markup))),
  };
  editor.destroy();
  return result;
};

// Keystroke to the frame after the editor changed: keydown time to a task queued
// from the next animation frame (which runs once that frame is painted).
window.__latencies = [];
let keyAt = 0;
document.addEventListener('keydown', () => (keyAt = performance.now()), true);
document.addEventListener(
  'input',
  () => {
    const started = keyAt;
    requestAnimationFrame(() => setTimeout(() => window.__latencies.push(performance.now() - started), 0));
  },
  true,
);

const api = { client: { get: async () => [] }, channels: {}, baseUrl: '' } as unknown as Api;
localStorage.setItem('velnix_draft_bench', markup);
window.__draftLength = markup.length;
createRoot(document.getElementById('root')!).render(
  <ApiContext.Provider value={api}>
    <Composer channelId="bench" onSend={() => {}} />
  </ApiContext.Provider>,
);
