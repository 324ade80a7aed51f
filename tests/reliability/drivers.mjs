// The user's hands on the real application: typing in the composer and pressing Enter,
// clicking a channel in the sidebar, pressing "Réessayer" on a failed send. One form for
// Chromium (playwright) and one for the host (WebDriver); both also run page scripts.
import { By, Key } from 'selenium-webdriver';

const COMPOSER = '[data-composer] [contenteditable="true"], [data-composer] textarea';
const sidebarLink = (channelId) => `[data-section] a[href="#/channels/${channelId}"]`;

// Page script: presses "Réessayer" on the first failed send drawn; answers whether it did.
function pageRetryFailed() {
  const row = document.querySelector('[data-message-id][data-send-status="failed"]');
  const button = row && [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Réessayer');
  if (!button) return Promise.resolve(false);
  button.click();
  return Promise.resolve(true);
}

// Page script: the channel on screen once its composer is there, else null.
function pageOpenChannel() {
  const composer = document.querySelector('[data-composer]');
  return Promise.resolve(composer ? composer.getAttribute('data-composer') : null);
}

export function chromiumHands(app) {
  const { page } = app;
  return {
    run: app.run,
    async send(text) {
      const field = page.locator(COMPOSER).first();
      await field.click({ timeout: 5_000 });
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    },
    async openChannel(channelId) {
      await page.locator(sidebarLink(channelId)).first().click({ timeout: 5_000 });
    },
    retryFailed: () => app.run(pageRetryFailed),
    openedChannel: () => app.run(pageOpenChannel),
  };
}

export function hostHands(app) {
  const { driver } = app;
  return {
    run: app.run,
    async send(text) {
      const field = await driver.findElement(By.css(COMPOSER));
      await field.click();
      await field.sendKeys(text, Key.ENTER);
    },
    async openChannel(channelId) {
      await (await driver.findElement(By.css(sidebarLink(channelId)))).click();
    },
    retryFailed: () => app.run(pageRetryFailed),
    openedChannel: () => app.run(pageOpenChannel),
  };
}
