// Stands in for the system browser: records the address it was asked to open and follows
// its redirects (the dev instance approves at once) down to the app's loopback listener.
import { appendFileSync } from 'node:fs';

const [, , logFile, address] = process.argv;
appendFileSync(logFile, `open ${address}\n`);
try {
  let url = address;
  for (let hop = 0; hop < 5; hop++) {
    const response = await fetch(url, { redirect: 'manual' });
    const next = response.headers.get('location');
    await response.text();
    if (response.status < 300 || response.status >= 400 || !next) {
      appendFileSync(logFile, `done ${response.status} ${url}\n`);
      break;
    }
    url = new URL(next, url).toString();
  }
} catch (error) {
  appendFileSync(logFile, `error ${error}\n`);
}
