import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { MessageContent } from '../../../ui/conversation/content';
import { clearRenderCache, renderContent } from '../../../ui/conversation/content/renderContent';
import { createMarkdown, markdownToHtml } from '../../../ui/conversation/content/markdown';
import { replaceMentionTokens } from '../../../ui/conversation/content/mentions';
import { sanitizeToTree } from '../../../ui/conversation/content/sanitize';
import { makeBodies } from './bodies';
import { PATHOLOGICAL } from './pathological';

declare global {
  interface Window {
    __runBench?: (count: number) => Record<string, number>;
    __runPathological?: (sizes: number[], unboundedUpTo: number) => Array<Record<string, string | number | null>>;
  }
}

const CHUNK = 500;

function mountAll(bodies: string[]): number {
  const host = document.getElementById('root')!;
  host.replaceChildren();
  const started = performance.now();
  for (let i = 0; i < bodies.length; i += CHUNK) {
    const slot = document.createElement('div');
    host.append(slot);
    const root = createRoot(slot);
    const chunk = bodies.slice(i, i + CHUNK);
    flushSync(() =>
      root.render(
        <MemoryRouter>
          {chunk.map((body, j) => (
            <MessageContent key={j} content={body} />
          ))}
        </MemoryRouter>,
      ),
    );
  }
  return performance.now() - started;
}

window.__runBench = (count: number) => {
  const bodies = makeBodies(count);
  // Warm the code paths on other texts so the first figures are not JIT start-up.
  makeBodies(200).forEach((b) => renderContent(`warm ${b}`));
  clearRenderCache();

  // Stage by stage, then the whole pipeline.
  let started = performance.now();
  const html = bodies.map((body) => markdownToHtml(replaceMentionTokens(body)));
  const markdownMs = performance.now() - started;
  started = performance.now();
  for (const h of html) sanitizeToTree(h);
  const sanitizeMs = performance.now() - started;

  started = performance.now();
  for (const body of bodies) renderContent(body);
  const pipelineMs = performance.now() - started;

  clearRenderCache();
  const mountColdMs = mountAll(bodies);

  // A list view redraws a few hundred bodies already seen: cached rendering.
  const visible = bodies.slice(0, 1000);
  visible.forEach((b) => renderContent(b));
  started = performance.now();
  for (const body of visible) renderContent(body);
  const cachedLookupMs = performance.now() - started;
  const mountWarmMs = mountAll(visible);

  return {
    bodies: count,
    markdownMs,
    sanitizeMs,
    pipelineMs,
    mountColdMs,
    cachedLookupMs,
    mountWarm1000Ms: mountWarmMs,
    domNodes: document.getElementById('root')!.getElementsByTagName('*').length,
  };
};

// Each text once through the whole pipeline (uncached) and, up to a size, through the
// parser without its inline budget for comparison.
window.__runPathological = (sizes: number[], unboundedUpTo: number) => {
  const unbounded = createMarkdown({ budgeted: false });
  const rows: Array<Record<string, string | number | null>> = [];
  for (const [name, make] of PATHOLOGICAL) {
    for (const size of sizes) {
      const text = make(size);
      clearRenderCache();
      let started = performance.now();
      renderContent(text);
      const pipelineMs = performance.now() - started;
      started = performance.now();
      markdownToHtml(text);
      const markdownMs = performance.now() - started;
      let unboundedMs: number | null = null;
      if (size <= unboundedUpTo) {
        started = performance.now();
        unbounded.parse(text);
        unboundedMs = performance.now() - started;
      }
      rows.push({ name, chars: text.length, pipelineMs, markdownMs, unboundedMs });
    }
  }
  return rows;
};
