// A second signed-in person's real-time connection: the Action Cable socket with the
// presence subscription, recording the events the instance sends to that person.
import WebSocket from 'ws';

export async function connectLive(devUrl, token) {
  const url = `${devUrl.replace(/^http/, 'ws')}/cable?token=${encodeURIComponent(token)}`;
  const socket = new WebSocket(url, ['actioncable-v1-json']);
  const events = [];
  const identifier = JSON.stringify({ channel: 'Velnix::PresenceChannel' });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no presence subscription within 10 s')), 10_000);
    socket.on('error', reject);
    socket.on('message', (data) => {
      const frame = JSON.parse(String(data));
      if (frame.type === 'welcome') socket.send(JSON.stringify({ command: 'subscribe', identifier }));
      else if (frame.type === 'confirm_subscription') {
        clearTimeout(timer);
        resolve();
      } else if (frame.type === 'reject_subscription') reject(new Error('presence subscription refused'));
      else if (frame.message && typeof frame.message === 'object') events.push(frame.message);
    });
  });
  return { events, close: () => socket.close() };
}
