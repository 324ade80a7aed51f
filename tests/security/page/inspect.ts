// Checks the rendered DOM of one entry for anything that could run code, load
// something or leave the message body.

const MARKUP_TAGS = new Set([
  'div', 'p', 'br', 'strong', 'b', 'em', 'i', 'u', 's', 'del', 'ul', 'ol', 'li',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'code', 'pre', 'a', 'hr', 'span',
  'table', 'thead', 'tbody', 'tr', 'th', 'td',
  'mention-actor', 'mention-doc', 'mention-channel',
]);
// data-mention marks the chips; data-discover is the router's own link marker.
const MARKUP_ATTRS = new Set(['href', 'target', 'rel', 'class', 'data-name', 'data-id', 'data-mention', 'data-discover']);
// The chip icons are inline SVG drawn by the renderer itself.
const ICON_TAGS = new Set(['svg', 'path', 'circle', 'rect', 'line', 'polyline']);
const ICON_ATTRS = new Set([
  'xmlns', 'width', 'height', 'viewbox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap',
  'stroke-linejoin', 'class', 'aria-hidden', 'd', 'cx', 'cy', 'r', 'x', 'y', 'rx', 'ry',
  'x1', 'x2', 'y1', 'y2', 'points',
]);
const SAFE_PROTOCOLS = new Set(['http:', 'https:', 'mailto:', 'tel:', 'ftp:', 'callto:', 'sms:', 'cid:', 'xmpp:', 'matrix:']);
const IDENTIFIER = /^[0-9a-f-]+$/;
const CHIP_PREFIX: Record<string, string> = { doc: '/documents/files/', channel: '/channels/' };

/** drawn: the tree is what the page shows (link rel is only settled when drawing). */
export function inspectEntry(body: Element, { drawn = true } = {}): string[] {
  const problems: string[] = [];
  for (const element of Array.from(body.querySelectorAll('*'))) {
    const tag = element.tagName.toLowerCase();
    const inIcon = element.closest('[data-mention] svg') !== null;
    const tagAllowed = MARKUP_TAGS.has(tag) || (inIcon && ICON_TAGS.has(tag));
    if (!tagAllowed) problems.push(`element <${tag}>`);
    for (const attr of Array.from(element.attributes)) {
      const name = attr.name.toLowerCase();
      if (name.startsWith('on')) problems.push(`event attribute ${name} on <${tag}>`);
      else if (!(MARKUP_ATTRS.has(name) || (inIcon && ICON_ATTRS.has(name)))) {
        problems.push(`attribute ${name} on <${tag}>`);
      }
      if (/^\s*(javascript|vbscript|data):/i.test(attr.value.replace(/[\u0000-\u001f]/g, ''))) {
        problems.push(`unsafe address in ${name} on <${tag}>`);
      }
    }
    if (tag === 'a' && element.hasAttribute('href')) {
      const href = element.getAttribute('href') ?? '';
      const protocol = new URL(href, location.href).protocol;
      if (!SAFE_PROTOCOLS.has(protocol)) problems.push(`link with protocol ${protocol}`);
      const rel = (element.getAttribute('rel') ?? '').split(/\s+/);
      if (drawn && element.getAttribute('target') && !(rel.includes('noopener') && !rel.includes('opener'))) {
        problems.push(`link opening a window without noopener (rel ${JSON.stringify(element.getAttribute('rel'))})`);
      }
    }
    const chip = element.getAttribute('data-mention');
    if (chip) {
      const id = element.getAttribute('data-id') ?? '';
      if (!IDENTIFIER.test(id)) problems.push(`chip with identifier ${JSON.stringify(id)}`);
      const prefix = CHIP_PREFIX[chip];
      if (prefix && element.getAttribute('href') !== prefix + id) problems.push(`chip address ${element.getAttribute('href')}`);
    }
  }
  return problems;
}
