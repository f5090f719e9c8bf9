// For compare_extension_tabs.py: Debian's chromium with one unpacked extension
// (--load-extension in a persistent profile, which Chromium still honours), through a proxy,
// showing one page for a while. Arguments: extension folder, page, proxy, seconds.
import { chromium } from 'playwright-core';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [extension, page, proxy, seconds] = process.argv.slice(2);
const context = await chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), 'chromium-')), {
  executablePath: '/usr/bin/chromium',
  headless: false,  // headless chromium runs no extension
  args: ['--no-sandbox', `--proxy-server=${proxy}`, `--disable-extensions-except=${extension}`,
         `--load-extension=${extension}`],
});
const tab = context.pages()[0] || await context.newPage();
await tab.goto(page);
await new Promise((done) => setTimeout(done, Number(seconds) * 1000));
await context.close();
