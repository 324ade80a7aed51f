// What the window shows, read from its DOM, and how it differs from the server's truth.

/**
 * Runs in the page. Reads the open channel, the sidebar's badges and the message rows: the
 * rows drawn now and, with `scrollThrough`, every row of the list, scrolled from just
 * below its top row (which would load older pages when shown) to the end and back.
 */
export async function pageReadView({ scrollThrough }) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const settle = async () => {
    await frame();
    await frame();
  };
  const number = (text) => Number((String(text).match(/\d+/) ?? ['0'])[0]);
  const channelId = (window.location.hash.match(/^#\/channels\/([^/?#]+)/) ?? [])[1] ?? null;

  const sidebar = {};
  for (const link of document.querySelectorAll('[data-section] a[href^="#/channels/"]')) {
    const id = link.getAttribute('href').slice('#/channels/'.length);
    if (sidebar[id]) continue;
    const unread = link.querySelector('[aria-label$=" non lu"], [aria-label$=" non lus"]');
    const mentions = link.querySelector('[aria-label$=" mentions"]');
    sidebar[id] = {
      name: link.textContent.trim().slice(0, 40),
      unread: unread ? number(unread.getAttribute('aria-label')) : 0,
      mentions: mentions ? number(mentions.getAttribute('aria-label')) : 0,
    };
  }

  // Drafts kept per channel: a send whose text is still there never left the composer.
  const drafts = Object.keys(localStorage)
    .filter((key) => key.startsWith('velnix_draft_'))
    .map((key) => localStorage.getItem(key) ?? '')
    .concat([...document.querySelectorAll('[data-composer]')].map((c) => c.textContent));
  const list = document.querySelector('[data-message-scroll]');
  const describe = (row) => {
    const replies = row.querySelector('[data-replies]');
    return {
      id: row.getAttribute('data-message-id'),
      text: row.textContent,
      status: row.getAttribute('data-send-status'),
      edited: row.hasAttribute('data-edited'),
      reactions: Object.fromEntries(
        [...row.querySelectorAll('[data-reaction]')].map((b) => [b.getAttribute('data-reaction'), number(b.textContent.trim().split(/\s+/).pop())]),
      ),
      replies: replies ? number(replies.textContent) || 1 : 0,
      retry: [...row.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Réessayer'),
    };
  };
  const passes = [];
  const read = () => passes.push([...list.querySelectorAll('[data-message-id]')].map(describe));
  if (!list) {
    const main = document.querySelector('main') ?? document.body;
    return { channelId, sidebar, passes, drafts, count: 0, noList: main.textContent.trim().slice(0, 160) };
  }
  read();
  // How far the view stands above the list's end: rows further down are not drawn (only
  // the rows near the view are), so a look without scrolling cannot judge them.
  const fromEnd = Math.max(0, Math.round(list.scrollHeight - list.scrollTop - list.clientHeight));
  if (scrollThrough) {
    const top = list.firstElementChild;
    list.scrollTop = top.offsetTop + top.offsetHeight + 1;
    await settle();
    read();
    for (let step = 0; step < 500; step += 1) {
      const before = list.scrollTop;
      list.scrollTop = before + Math.max(100, list.clientHeight * 0.6);
      await settle();
      read();
      if (list.scrollTop === before) break;
    }
    list.scrollTop = list.scrollHeight;
    await settle();
  }
  return { channelId, sidebar, passes, drafts, fromEnd, scrolledThrough: scrollThrough, count: Number(list.getAttribute('data-message-count')) };
}

/** Runs in the page: whether a message row holding `text` is drawn. */
export function pageRowDrawn(text) {
  return Promise.resolve([...document.querySelectorAll('[data-message-id]')].some((row) => row.textContent.includes(text)));
}

/** The server's truth for the user: every message of `channelIds` and the unread counters. */
export async function readTruth(admin, userId, channelIds) {
  const channels = {};
  for (const id of channelIds) channels[id] = (await admin('GET', `/admin/channels/${id}/messages`)).messages;
  const unread = await admin('GET', `/admin/users/${userId}/unread`);
  return { channels, unread };
}

// Within this distance of its end the list counts as at its end (the app's own tolerance).
const END_TOLERANCE_PX = 50;

const clip = (text, n = 90) => {
  const flat = String(text ?? '').replace(/\s+/g, ' ').trim();
  return flat.length > n ? `${flat.slice(0, n)}…` : flat;
};
const sameReactions = (shown, stored) => {
  const want = Object.fromEntries((stored ?? []).filter((r) => r.count > 0).map((r) => [r.emoji, r.count]));
  const keys = new Set([...Object.keys(shown), ...Object.keys(want)]);
  return [...keys].every((k) => shown[k] === want[k]);
};
const reactionText = (r) => JSON.stringify(Array.isArray(r) ? Object.fromEntries(r.map((x) => [x.emoji, x.count])) : r);

/**
 * Differences between what the window shows (`view`, from pageReadView) and the truth, for
 * the open channel (from the oldest message the view holds to the newest) and the badges.
 * Each difference names the message or channel, what the window shows and what the server has.
 */
export function compareView(view, truth, { names = {} } = {}) {
  const problems = [];
  for (const [id, shown] of Object.entries(view.sidebar)) {
    if (!(id in truth.unread.unreadCounts)) continue;
    const unread = truth.unread.unreadCounts[id];
    const mentions = truth.unread.mentionCounts[id] ?? 0;
    // The channel on screen shows no counters (the user is looking at it), while the server
    // counts what lies below a view standing above its end until it is read down to there.
    const lookingAbove = id === view.channelId && shown.unread === 0 && shown.mentions === 0 && !view.scrolledThrough && view.fromEnd > END_TOLERANCE_PX;
    if (lookingAbove) continue;
    if (shown.unread !== unread) {
      const open = id === view.channelId ? ' (the open channel: its read position did not reach the server)' : '';
      problems.push(`badge ${names[id] ?? shown.name}: shows ${shown.unread} unread, server has ${unread}${open}`);
    }
    if (shown.mentions !== mentions) problems.push(`badge ${names[id] ?? shown.name}: shows ${shown.mentions} mentions, server has ${mentions}`);
  }
  const channelId = view.channelId;
  const stored = truth.channels[channelId];
  if (!channelId || !stored) return problems;
  const where = `#${names[channelId] ?? channelId}`;
  const roots = stored.filter((m) => !m.parentId && m.messageType !== 'system');
  const byId = new Map(stored.map((m) => [m.id, m]));

  // Each pass is one look at the drawn rows: a message drawn twice in one look is doubled.
  const rows = new Map();
  for (const pass of view.passes) {
    const seen = new Map();
    for (const row of pass) {
      if (seen.has(row.id)) problems.push(`${where} doubled: ${row.id} drawn twice ("${clip(row.text)}")`);
      seen.set(row.id, row);
      rows.set(row.id, row);
    }
  }
  const shownIds = [...rows.keys()].filter((id) => byId.has(id));
  if (shownIds.length === 0) {
    const live = roots.filter((m) => !m.deletedAt);
    if (live.length > 0) problems.push(`${where} shows no message (${clip(view.noList ?? '')}), server has ${live.length}, newest "${clip(live.at(-1).content)}"`);
    return problems;
  }
  const position = new Map(roots.map((m, i) => [m.id, i]));
  const oldest = Math.min(...shownIds.map((id) => position.get(id) ?? Infinity));
  // A view standing above the list's end (opened at the unread divider, or scrolled up)
  // draws nothing below it: without scrolling, only up to the newest row drawn is judged.
  const upToEnd = view.scrolledThrough || !(view.fromEnd > END_TOLERANCE_PX);
  const newest = upToEnd ? roots.length : Math.max(...shownIds.map((id) => position.get(id) ?? -1)) + 1;
  for (const m of roots.slice(oldest, newest)) {
    const row = rows.get(m.id);
    if (m.deletedAt) {
      const gone = m.storedContent ?? '';
      if (row && gone && row.text.includes(gone)) problems.push(`${where} deleted message still shown: ${m.id} "${clip(gone)}"`);
      continue;
    }
    if (!row) {
      problems.push(`${where} missing: ${m.id} "${clip(m.content)}" by ${m.senderName} at ${m.createdAt}`);
      continue;
    }
    if (!row.text.includes(m.content)) problems.push(`${where} stale text: ${m.id} shows "${clip(row.text)}", server has "${clip(m.content)}"`);
    if (row.edited !== Boolean(m.editedAt)) problems.push(`${where} edited mark: ${m.id} shows ${row.edited ? 'edited' : 'not edited'}, server ${m.editedAt ? `edited at ${m.editedAt}` : 'never edited'}`);
    if (!sameReactions(row.reactions, m.reactions)) problems.push(`${where} reactions: ${m.id} "${clip(m.content, 40)}" shows ${reactionText(row.reactions)}, server has ${reactionText(m.reactions ?? [])}`);
    if (row.replies !== (m.threadRepliesCount ?? 0)) problems.push(`${where} replies: ${m.id} "${clip(m.content, 40)}" shows ${row.replies}, server has ${m.threadRepliesCount}`);
    if (row.status === 'failed' || row.status === 'pending') problems.push(`${where} stored message shown as ${row.status}: ${m.id} "${clip(m.content)}"`);
  }
  for (const [id, row] of rows) {
    const m = byId.get(id);
    if (id.startsWith('temp-')) continue; // unconfirmed sends: judged with the user's sends
    if (!m) problems.push(`${where} unknown row: ${id} "${clip(row.text)}" (not a message of this channel on the server)`);
    else if (m.parentId) problems.push(`${where} thread reply drawn in the list: ${id} "${clip(m.content)}"`);
  }
  return problems;
}

/**
 * The user's sends against the truth: each exists exactly once on the server, or, when it
 * does not, its channel shows it failed with its retry. Sends whose channel is not open are
 * answered in `elsewhere` (to look at by opening their channel).
 */
export function compareSends(sends, view, truth, userId, names = {}, timesSent = null) {
  const problems = [];
  const elsewhere = [];
  const rows = new Map();
  for (const pass of view.passes) for (const row of pass) rows.set(row.id, row);
  for (const send of sends) {
    const said = `send "${send.text}" (typed in #${names[send.channelId] ?? send.channelId} at ${(send.at / 1000).toFixed(1)} s)`;
    const copies = Object.values(truth.channels)
      .flat()
      .filter((m) => m.senderId === userId && m.content === send.text && !m.deletedAt);
    const shown = [...rows.values()].filter((row) => row.text.includes(send.text));
    const open = view.channelId === send.channelId;
    if (copies.length > 1) problems.push(`${said} stored ${copies.length} times: ${copies.map((m) => m.id).join(', ')}`);
    if (copies.length === 1 && copies[0].channelId !== send.channelId) problems.push(`${said} stored in another channel (${copies[0].channelId})`);
    if (!open) {
      if (copies.length === 0) elsewhere.push(send);
      continue;
    }
    if (copies.length === 1) {
      if (shown.length > 1) problems.push(`${said} stored once but drawn ${shown.length} times: ${shown.map((r) => `${r.id}${r.status ? ` (${r.status})` : ''}`).join(', ')}`);
      continue;
    }
    // A row out of view is not drawn: whether it shows failed is judged when scrolled through.
    if (copies.length === 0 && shown.length === 0 && view.scrolledThrough === false) continue;
    if (copies.length === 0) {
      const failed = shown.find((row) => row.status === 'failed' && row.retry);
      let drafted = (view.drafts ?? []).some((d) => d.includes(send.text)) ? '; its text is still in a draft or composer' : '';
      if (timesSent) drafted += timesSent(send.text) ? `; its POST went through the proxy ${timesSent(send.text)} time(s)` : '; no POST of it went through the proxy (refused connection, or never made)';
      if (send.drawnAfterEnter !== undefined) drafted += send.drawnAfterEnter ? '; its row was drawn after Enter' : '; no row was drawn after Enter';
      if (!failed) problems.push(`${said} is not on the server and not shown failed with its retry (${shown.length ? shown.map((r) => `${r.id}: ${r.status ?? 'no status'}`).join(', ') : 'not drawn at all'}${drafted})`);
    }
  }
  return { problems, elsewhere };
}
