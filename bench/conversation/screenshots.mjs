// Screenshots of the conversation view for a visual check.
//   node bench/conversation/screenshots.mjs [out-dir]
import { mkdirSync } from 'node:fs';
import { openConversationPage } from './harness.mjs';

const out = process.argv[2] ?? '/tmp/conversation-shots';
mkdirSync(out, { recursive: true });
const opened = await openConversationPage();
try {
  const { page } = opened;
  await page.evaluate(() => window.__open({ messages: 14, failing: ['POST /channels/0c0ffee0-0000-4000-8000-000000000001/messages'] }));
  await page.screenshot({ path: `${out}/channel.png` });

  const box = page.getByLabel('Message', { exact: true });
  await box.fill('Un message qui ne partira pas');
  await box.press('Enter');
  await page.getByText('Réessayer').waitFor();
  const row = page.locator('[data-message-id]').nth(-2);
  await row.hover();
  await page.screenshot({ path: `${out}/failed-and-hover.png` });

  await page.getByTitle('Plus').click();
  await page.screenshot({ path: `${out}/menu.png` });
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 400);
  await page.getByTitle('Membres').click();
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${out}/members-panel.png` });
  await page.evaluate(() => window.__home());
  await page.getByText('Parcourir les canaux').waitFor();
  await page.screenshot({ path: `${out}/home.png` });
  console.log(`screenshots in ${out}`);
} finally {
  await opened.close();
}
