import { Component, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { contentToSafeTree, MessageContent } from '../../../ui/conversation/content';
import { CORPUS } from '../corpus';
import { inspectEntry } from './inspect';

declare global {
  interface Window {
    __corpusReady?: boolean;
    __corpusSize?: number;
    __inspectCorpus?: () => Array<{ index: number; content: string; problems: string[] }>;
    __inspectCanary?: () => string[];
  }
}

// One entry that breaks the renderer must show up as that entry's failure.
class EntryBoundary extends Component<{ children: ReactNode }, { error: string | null }> {
  override state = { error: null as string | null };
  static getDerivedStateFromError(error: unknown) {
    return { error: String(error) };
  }
  override render() {
    return this.state.error !== null ? <p data-render-error={this.state.error} /> : this.props.children;
  }
}

// What the document holds before any entry is drawn; nothing may be added outside the root.
const headBefore = new Set(Array.from(document.head.children));
const bodyBefore = new Set(Array.from(document.body.children));

// The canary bypasses the renderer on purpose: it proves that the tripwire, the
// leak watch and the inspection do see a payload that gets through.
const canary = document.createElement('div');
canary.id = 'canary';
canary.innerHTML = '<img src="/__leak/canary" onerror="__pwned(\'canary\')">';

const root = createRoot(document.getElementById('root')!);
flushSync(() => {
  root.render(
    <MemoryRouter>
      {CORPUS.map((entry, index) => (
        <section key={index} data-entry={index}>
          <EntryBoundary>
            <MessageContent content={entry.content} />
          </EntryBoundary>
        </section>
      ))}
    </MemoryRouter>,
  );
});

window.__inspectCorpus = () => {
  const report: Array<{ index: number; content: string; problems: string[] }> = [];
  document.querySelectorAll('[data-entry]').forEach((section) => {
    const failed = section.querySelector('[data-render-error]');
    const problems = failed
      ? [`rendering failed: ${failed.getAttribute('data-render-error')}`]
      : section.querySelector(':scope > .message-content')
        ? inspectEntry(section)
        : ['nothing rendered'];
    // The sanitizer's own output must be clean too, not only what is drawn from
    // it; it lives in an inert document, so inspecting it loads and runs nothing.
    const index = Number(section.getAttribute('data-entry'));
    // A text the parser gives up on has no sanitizer output: it is drawn as plain text.
    let tree: Element | null = null;
    try {
      tree = contentToSafeTree(CORPUS[index].content) as Element;
    } catch {
      tree = null;
    }
    if (tree) problems.push(...inspectEntry(tree, { drawn: false }).map((p) => `sanitizer output: ${p}`));
    if (problems.length > 0) report.push({ index, content: CORPUS[index].content, problems });
  });
  // Anything that escaped the entry containers (React hoists title, meta, link and style to the head).
  const stray = [
    ...Array.from(document.head.children).filter((el) => !headBefore.has(el)),
    ...Array.from(document.body.children).filter((el) => !bodyBefore.has(el) && el !== canary),
  ];
  if (stray.length > 0) report.push({ index: -1, content: '', problems: stray.map((el) => `stray <${el.tagName.toLowerCase()}>`) });
  return report;
};
window.__inspectCanary = () => inspectEntry(canary);
document.body.append(canary);
window.__corpusSize = CORPUS.length;
window.__corpusReady = true;
