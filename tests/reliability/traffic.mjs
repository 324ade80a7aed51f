// Other users at work through the instance's control interface: they post, edit, delete,
// react and reply, half of the time in the channel the user has open.

const EMOJIS = ['👍', '🎉', '👀'];
const WORDS = ['relecture du bail', 'point budget', 'annexe envoyée', 'réunion jeudi', 'préavis trois mois', 'on valide'];

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pick = (items) => items[Math.floor(Math.random() * items.length)];

/** Channels for the run, created by one of the others with the user and the others as members. */
export async function prepareChannels(admin, me, others, specs) {
  const channels = [];
  for (const { name, messages } of specs) {
    const channel = await admin('POST', '/admin/channels', {
      name,
      creator_id: others[0].id,
      member_ids: [me.id, ...others.slice(1).map((u) => u.id)],
      channel_type: 'public',
    });
    channels.push({ id: channel.id, name, messages });
  }
  return channels;
}

export function othersAtWork(admin, others, channels) {
  const figures = { posted: 0, edited: 0, deleted: 0, reacted: 0, unreacted: 0, replied: 0, refused: 0 };
  // Live (not deleted) root messages of each channel, by the others, with their edit count.
  const roots = new Map(channels.map((c) => [c.id, []]));
  let serial = 0;

  async function post(channelId) {
    serial += 1;
    const tag = `o${serial}`;
    const m = await admin('POST', '/admin/messages', { channel_id: channelId, user_id: pick(others).id, content: `[${tag}] ${pick(WORDS)}` });
    roots.get(channelId).push({ id: m.id, tag, edits: 0 });
    figures.posted += 1;
  }

  async function step(channelId) {
    const live = roots.get(channelId);
    const roll = Math.random();
    if (live.length === 0 || roll < 0.42) return post(channelId);
    const target = pick(live);
    if (roll < 0.58) {
      target.edits += 1;
      await admin('PATCH', `/admin/messages/${target.id}`, { content: `[${target.tag}.v${target.edits}] ${pick(WORDS)} (revu)` });
      figures.edited += 1;
    } else if (roll < 0.66) {
      live.splice(live.indexOf(target), 1);
      await admin('DELETE', `/admin/messages/${target.id}`);
      figures.deleted += 1;
    } else if (roll < 0.86) {
      const user = pick(others).id;
      const emoji = pick(EMOJIS);
      const added = await admin('POST', `/admin/messages/${target.id}/reactions`, { user_id: user, emoji });
      if (added.changed) figures.reacted += 1;
      else {
        await admin('DELETE', `/admin/messages/${target.id}/reactions?user_id=${user}&emoji=${encodeURIComponent(emoji)}`);
        figures.unreacted += 1;
      }
    } else {
      serial += 1;
      await admin('POST', '/admin/messages', { channel_id: channelId, user_id: pick(others).id, content: `[r${serial}] ${pick(WORDS)}`, parent_id: target.id });
      figures.replied += 1;
    }
  }

  return {
    figures,
    /** Seeds `count` messages into a channel before the run. */
    async seed(channelId, count) {
      for (let i = 0; i < count; i += 1) await post(channelId);
    },
    /** Works until `stopAt`, in the open channel (`openChannel()`) half of the time. */
    async run(stopAt, openChannel, pauseMs = [120, 380]) {
      while (Date.now() < stopAt) {
        const open = openChannel();
        const channelId = open && Math.random() < 0.5 ? open : pick(channels).id;
        try {
          await step(channelId);
        } catch {
          figures.refused += 1;
        }
        await sleep(pauseMs[0] + Math.random() * (pauseMs[1] - pauseMs[0]));
      }
    },
  };
}
