// The comparison of a window with the server's truth: each kind of difference is found and
// named, and a window that shows the truth has none.
//   node --test tests/reliability/view.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { compareSends, compareView } from './view.mjs';

const C = 'c1';
const ME = 'me';
const stored = (id, content, extra = {}) => ({ id, channelId: C, senderId: 'u2', senderName: 'Julien', content, messageType: 'text', createdAt: id, reactions: [], threadRepliesCount: 0, ...extra });
const row = (id, text, extra = {}) => ({ id, text: `Julien 10:00${text}`, status: null, edited: false, reactions: {}, replies: 0, retry: false, ...extra });

function world() {
  const truth = {
    channels: {
      [C]: [
        stored('m1', '[o1] ancien'),
        stored('m2', '[o2.v1] revu', { editedAt: 't', reactions: [{ emoji: '👍', count: 2, actorIds: ['a', 'b'] }], threadRepliesCount: 2 }),
        stored('r1', '[r1] réponse', { parentId: 'm2' }),
        stored('m3', '', { deletedAt: 't', storedContent: '[o3] effacé' }),
        stored('m4', 'envoi-u1-fin', { senderId: ME }),
      ],
    },
    unread: { unreadCounts: { [C]: 0, c2: 3 }, mentionCounts: { [C]: 0, c2: 1 } },
  };
  const view = {
    channelId: C,
    sidebar: { [C]: { name: 'a', unread: 0, mentions: 0 }, c2: { name: 'b', unread: 3, mentions: 1 } },
    passes: [[row('m1', '[o1] ancien'), row('m2', '[o2.v1] revu', { edited: true, reactions: { '👍': 2 }, replies: 2 }), row('m4', 'envoi-u1-fin')]],
    drafts: [],
  };
  return { truth, view };
}

test('a window showing the truth has no difference', () => {
  const { truth, view } = world();
  assert.deepEqual(compareView(view, truth), []);
  assert.deepEqual(compareSends([{ text: 'envoi-u1-fin', channelId: C, at: 0 }], view, truth, ME).problems, []);
});

test('each kind of difference is found and names the message', () => {
  const cases = [
    ['missing', (v) => v.passes[0].splice(1, 1), /missing: m2 "\[o2\.v1\] revu"/],
    ['stale text', (v) => (v.passes[0][1].text = 'Julien [o2] avant'), /stale text: m2 shows ".*\[o2\] avant", server has "\[o2\.v1\] revu"/],
    ['edited mark', (v) => (v.passes[0][1].edited = false), /edited mark: m2 shows not edited/],
    ['reactions', (v) => (v.passes[0][1].reactions = { '👍': 1 }), /reactions: m2 .* shows \{"👍":1\}, server has \{"👍":2\}/],
    ['replies', (v) => (v.passes[0][1].replies = 1), /replies: m2 .* shows 1, server has 2/],
    ['doubled', (v) => v.passes[0].push(row('m1', '[o1] ancien')), /doubled: m1 drawn twice/],
    ['deleted still shown', (v) => v.passes[0].push(row('m3', '[o3] effacé')), /deleted message still shown: m3/],
    ['unknown row', (v) => v.passes[0].push(row('x9', 'ailleurs')), /unknown row: x9/],
    ['reply in the list', (v) => v.passes[0].push(row('r1', '[r1] réponse')), /thread reply drawn in the list: r1/],
    ['stored but failed', (v) => (v.passes[0][2].status = 'failed'), /stored message shown as failed: m4/],
    ['unread badge', (v) => (v.sidebar.c2.unread = 2), /badge b: shows 2 unread, server has 3/],
    ['mention badge', (v) => (v.sidebar.c2.mentions = 0), /badge b: shows 0 mentions, server has 1/],
    ['empty list', (v) => ((v.passes = [[]]), (v.noList = 'Aucun message')), /shows no message \(Aucun message\), server has 3/],
  ];
  for (const [name, spoil, expected] of cases) {
    const { truth, view } = world();
    spoil(view);
    const problems = compareView(view, truth);
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${JSON.stringify(problems)}`);
  }
});

test('messages older than the oldest one shown are not asked for', () => {
  const { truth, view } = world();
  view.passes[0].shift();
  assert.deepEqual(compareView(view, truth), []);
});

test('rows below a view standing above its end are judged once scrolled through', () => {
  const judge = (fromEnd, scrolledThrough) => {
    const { truth, view } = world();
    view.passes[0].pop();
    Object.assign(view, { fromEnd, scrolledThrough });
    return compareView(view, truth).join();
  };
  assert.equal(judge(400, false), '');
  assert.match(judge(10, false), /missing: m4/);
  assert.match(judge(400, true), /missing: m4/);
});

test("the open channel's cleared badge counts as read only while its view stands above its end", () => {
  const judge = (fromEnd, scrolledThrough) => {
    const { truth, view } = world();
    truth.unread.unreadCounts[C] = 4;
    Object.assign(view, { fromEnd, scrolledThrough });
    return compareView(view, truth).join();
  };
  assert.equal(judge(400, false), '');
  assert.match(judge(10, false), /badge a: shows 0 unread, server has 4 \(the open channel/);
  assert.match(judge(400, true), /badge a: shows 0 unread, server has 4/);
});

test('sends: stored once, doubled, lost, failed with retry, or in another channel', () => {
  const send = { text: 'envoi-u1-fin', channelId: C, at: 1500 };
  const check = (spoil) => {
    const { truth, view } = world();
    spoil(truth, view);
    return compareSends([send], view, truth, ME);
  };
  assert.match(check((t) => t.channels[C].push(stored('m5', 'envoi-u1-fin', { senderId: ME }))).problems.join(), /stored 2 times: m4, m5/);
  assert.match(check((t, v) => v.passes[0].push(row('temp-1', 'envoi-u1-fin', { status: 'failed', retry: true }))).problems.join(), /stored once but drawn 2 times/);
  const lost = (t, v) => {
    t.channels[C].pop();
    v.passes[0].pop();
  };
  assert.match(check(lost).problems.join(), /typed in #c1 at 1\.5 s\) is not on the server and not shown failed with its retry \(not drawn at all\)/);
  assert.deepEqual(
    check((t, v) => {
      lost(t, v);
      v.passes[0].push(row('temp-1', 'envoi-u1-fin', { status: 'failed', retry: true }));
    }).problems,
    [],
  );
  const outOfView = check((t, v) => {
    lost(t, v);
    v.scrolledThrough = false;
  });
  assert.deepEqual(outOfView.problems, []);
  const away = check((t, v) => {
    lost(t, v);
    v.channelId = 'c2';
  });
  assert.deepEqual(away.elsewhere, [send]);
});
