// Stands in for the system browser on an instance that asks for consent: approves as the
// person named on the command line and opens the address the instance sends back to.
import { appendFileSync } from 'node:fs';
import { approveAs } from './consent.mjs';

const [, , logFile, who, address] = process.argv;
appendFileSync(logFile, `open ${address}\n`);
try {
  const back = await approveAs(address, who);
  const response = await fetch(back);
  await response.text();
  appendFileSync(logFile, `done ${response.status} ${back}\n`);
} catch (error) {
  appendFileSync(logFile, `error ${error}\n`);
}
