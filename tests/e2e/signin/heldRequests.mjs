// A loopback TCP relay in front of the dev instance that holds back, while `hold` is set,
// every request whose first line starts with one of the given texts (and, to keep the
// connection's order, whatever follows it on that connection) for `holdMs`.
import net from 'node:net';

/** Answers { url, stop, hold } once the relay listens; `hold.on` switches the holding. */
export async function startHoldingRelay(targetUrl, requestStarts, holdMs) {
  const target = new URL(targetUrl);
  const hold = { on: true };
  const sockets = new Set();
  const server = net.createServer((client) => {
    const upstream = net.connect(Number(target.port), target.hostname);
    sockets.add(client).add(upstream);
    let queue = Promise.resolve();
    client.on('data', (chunk) => {
      const text = chunk.toString('latin1');
      const held = hold.on && requestStarts.some((start) => text.startsWith(start));
      queue = queue.then(async () => {
        if (held) await new Promise((r) => setTimeout(r, holdMs));
        upstream.write(chunk);
      });
    });
    upstream.pipe(client);
    const end = () => {
      client.destroy();
      upstream.destroy();
    };
    client.on('error', end).on('close', end);
    upstream.on('error', end).on('close', end);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    hold,
    stop: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
