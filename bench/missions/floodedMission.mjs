// The missions benchmarks' world on a demo dev instance: a mission of `events` events shared
// with camille, a mission channel without a mission behind it (the page draws its plain list
// there) to compare with, and live events sent at a steady rate.
export async function floodedMission(admin, events) {
  const { users } = await admin('GET', '/admin/users');
  const camille = users.find((u) => u.username === 'camille');
  const aria = users.find((u) => u.username === 'aria');
  const mission = await admin('POST', '/admin/missions', {
    title: 'Mission chargée',
    agent_id: aria.id,
    member_ids: [camille.id],
    pace_ms: 0,
  });
  const path = `/admin/missions/${mission.id}`;
  await admin('POST', `${path}/advance?steps=5`);
  const { events_seq: total } = await admin('POST', `${path}/flood?count=${events - 5}`);
  const plain = await admin('POST', '/admin/channels', {
    name: 'Mission sans vue',
    creator_id: aria.id,
    channel_type: 'mission',
    member_ids: [camille.id],
  });
  return { camille, mission, path, total, plain };
}

/** Sends the mission one event at a time at `rate` events per second for `seconds`; answers how many. */
export async function floodLive(admin, path, seconds, rate) {
  const until = Date.now() + seconds * 1000;
  let sent = 0;
  while (Date.now() < until) {
    const started = Date.now();
    await admin('POST', `${path}/flood?count=1`);
    sent++;
    await new Promise((r) => setTimeout(r, Math.max(0, 1000 / rate - (Date.now() - started))));
  }
  return sent;
}
