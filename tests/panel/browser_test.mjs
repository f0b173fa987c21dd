// The panel in headless Chromium over the default simulated machine: the page loads and lists
// the devices, a level moved on the page reads back through PropertyControl, an unplug on the
// simulated machine shows on the page without a reload, a test sound on one speaker reaches
// that channel alone, and the API refuses a request without the token. Screenshots of the
// main views are kept in the artefact directory.
//
//   node browser_test.mjs KOVRACTL ARTEFACT_DIR NODE_MODULES_DIR [--wine WINE_RUN]
//
// With --wine, KOVRACTL is kovractl.exe, run by WINE_RUN over the real kovra.dll, where
// KovraInit is refused (Wine has no policy-configuration class): the page must say why.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [kovractl, artefacts, modules, wineFlag, wineRun] = process.argv.slice(2);
const underWine = wineFlag === '--wine' && Boolean(wineRun);
if (!kovractl || !artefacts || !modules) {
  console.error('usage: node browser_test.mjs KOVRACTL ARTEFACT_DIR NODE_MODULES_DIR');
  process.exit(2);
}
const require = createRequire(join(resolve(modules), 'package.json'));
const puppeteer = require('puppeteer-core');
mkdirSync(artefacts, { recursive: true });

let failures = 0;
function check(condition, what) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
  if (!condition) failures += 1;
}

// Starts the panel on a port the system chooses and reads its URL.
function startPanel() {
  const [program, ...prefix] = underWine ? [wineRun, kovractl] : [kovractl];
  const child = spawn(program, [...prefix, 'panel', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no URL from kovractl panel: ${out}`)), underWine ? 120000 : 20000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/kovractl panel: (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32}))/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1], origin: `http://127.0.0.1:${m[2]}`, token: m[3] });
      }
    });
    child.on('exit', (code) => reject(new Error(`kovractl panel ended with ${code}: ${out}`)));
  });
}

async function api(panel, method, path, body, token = panel.token) {
  const headers = token ? { 'X-Kovra-Token': token } : {};
  if (body) headers['Content-Type'] = 'application/json';
  const r = await fetch(panel.origin + path, { method, headers, body: body ? JSON.stringify(body) : undefined });
  return { status: r.status, document: await r.json() };
}

async function until(what, probe, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 50));
  }
}

const panel = await startPanel();
const profile = mkdtempSync(join(tmpdir(), 'kovra-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.KOVRA_CHROMIUM || '/usr/bin/chromium', args, headless: true });
const timings = {};
async function scenario() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1100 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));

  if (underWine) {
    // Over the real kovra.dll under Wine: the page names the missing component.
    await page.goto(panel.url);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    const banner = await page.$eval('#init-banner', (n) => ({ hidden: n.hidden, text: n.textContent }));
    check(!banner.hidden, 'the page shows that KovraInit was refused');
    check(banner.text.includes('KOVRA_INIT_FAILED') && banner.text.includes('policy configuration') &&
      banner.text.includes('0x80040154'), `and why: ${banner.text.replace(/\s+/g, ' ').trim()}`);
    check(await page.$eval('#machine-kind', (n) => n.textContent) === 'this machine', 'over the real library, not the simulation');
    const refused = await api(panel, 'GET', '/api/device?device=render:0');
    check(refused.status === 409 && refused.document.error?.kind === 'call', `device verbs answer a call error (${refused.status})`);
    check(pageErrors.length === 0, `no script errors on the page ${pageErrors.join('; ')}`);
    await page.screenshot({ path: join(artefacts, 'panel-wine.png') });
    return;
  }

  // The page loads and shows the default machine's devices.
  const started = Date.now();
  await page.goto(panel.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 10000 });
  await page.waitForSelector('#render-list li[data-device="render:0"]');
  await page.waitForFunction(() => document.querySelector('#master-db')?.textContent.includes('dB'), { timeout: 10000 });
  timings.usableMs = Date.now() - started;
  timings.pageReadyMs = Number(await page.$eval('body', (b) => b.dataset.readyMs));
  const renders = await page.$$eval('#render-list li', (items) => items.map((li) => li.textContent));
  const captures = await page.$$eval('#capture-list li', (items) => items.map((li) => li.textContent));
  check(renders.length === 4 && renders[0].includes('Speakers'), `render list shows the machine's four render devices (${renders.length})`);
  check(captures.some((t) => t.includes('stereo mix')), 'capture list shows the stereo mix');
  check(await page.$eval('#stream-state', (n) => n.textContent) === 'live', 'the event stream is live');
  await page.screenshot({ path: join(artefacts, 'panel-main.png'), fullPage: true });
  await page.screenshot({ path: join(artefacts, 'panel-view.png') });

  // A level moved on the page reads back through PropertyControl.
  await page.$eval('#master-level', (input) => {
    input.value = '-30';
    input.dispatchEvent(new Event('change'));
  });
  const readBack = await until('level', async () => {
    const r = await api(panel, 'POST', '/api/get', { device: 'render:0', command: 'VolumeControl', selector: [4294967295] });
    return r.document.value === '-30.000000' ? r.document.value : null;
  });
  check(readBack === '-30.000000', `PropertyControl VolumeControl reads ${readBack} after the slider moved to -30 dB`);
  await page.waitForFunction(() => document.querySelector('#master-db').textContent === '-30.00 dB', { timeout: 5000 })
    .then(() => check(true, 'the page shows -30.00 dB'), () => check(false, 'the page shows -30.00 dB'));

  // An unplug on the simulated machine shows on the page without a reload.
  await page.evaluate(() => { window.sameDocument = true; });
  const state = await api(panel, 'GET', '/api/state');
  const headphones = state.document.devices.find((d) => d.name === 'render:1');
  check(headphones?.stateName === 'active', 'render:1 starts active');
  await page.click(`#machine tr[data-endpoint="${headphones.endpointId}"] button[data-action="unplug"]`);
  const unplugged = await page.waitForFunction(
    () => document.querySelector('#render-list li[data-device="render:1"] .state')?.textContent === 'unplugged',
    { timeout: 5000 }).then(() => true, () => false);
  check(unplugged, 'render:1 shows as unplugged');
  check(await page.evaluate(() => window.sameDocument === true), 'without a reload');
  check(await page.$$eval('#log li.callback', (items) => items.some((li) => li.textContent.includes('device unplugged'))),
    'the event log shows the "device unplugged" callback');
  await page.screenshot({ path: join(artefacts, 'panel-unplugged.png'), fullPage: true });

  // A test sound on the front right speaker reaches channel 1 alone.
  await page.click('#speakers .speaker[data-mask="2"]');
  const waves = await page.waitForSelector('#waveforms .wave.sounding', { timeout: 5000 }).then(
    () => page.$$eval('#waveforms .wave', (items) => items.map((w) => ({ channel: w.dataset.channel, sounding: w.classList.contains('sounding') }))),
    () => []);
  check(waves.length === 2 && waves[1].sounding && !waves[0].sounding,
    `the front right speaker's tone sounds on channel 1 only (${JSON.stringify(waves)})`);
  await (await page.$('#sound-panel')).screenshot({ path: join(artefacts, 'panel-test-sound.png') });

  // Requests without the token are refused, from outside and from the page itself.
  const outside = await api(panel, 'GET', '/api/state', undefined, null);
  check(outside.status === 403 && outside.document.error?.kind === 'usage', `a request without the token is refused (${outside.status})`);
  const inside = await page.evaluate(async () => (await fetch('/api/device?device=render:0')).status);
  check(inside === 403, `the page's own request without the token is refused (${inside})`);
  const wrong = await api(panel, 'GET', '/api/state', undefined, '0'.repeat(32));
  check(wrong.status === 403, 'a wrong token is refused');

  check(pageErrors.length === 0, `no script errors on the page ${pageErrors.join('; ')}`);
  await page.screenshot({ path: join(artefacts, 'panel-final.png'), fullPage: true });
}

try {
  await scenario();
} finally {
  await browser.close();
  const exited = new Promise((resolve) => panel.child.on('exit', (code, signal) => resolve({ code, signal })));
  panel.child.kill('SIGTERM');
  const { code, signal } = await exited;
  // A Windows program under Wine is ended by the signal itself; natively the panel stops.
  if (underWine) console.log(`kovractl.exe panel ended (${signal || code})`);
  else check(code === 0, `kovractl panel stops cleanly on SIGTERM (exit ${code})`);
  rmSync(profile, { recursive: true, force: true });
}
if (!underWine) {
  writeFileSync(join(artefacts, 'timings.json'), JSON.stringify(timings, null, 2));
  console.log(`page usable ${timings.pageReadyMs} ms after navigation, ${timings.usableMs} ms after goto (measured, not asserted)`);
}
console.log(failures ? `${failures} check(s) failed` : 'all browser checks passed');
process.exit(failures ? 1 : 0);
