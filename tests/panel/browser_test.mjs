// The panel in headless Chromium over the default simulated machine: the device list and
// every tab of a render and a capture device; a level and an effect parameter set on the
// page read back through PropertyControl; a refused value shown beside its control with the
// API's hint; controls that cannot act disabled with their reason; two pages agreeing; the
// device list and a test sound by keyboard alone; an unplug named in the events; the 360 px
// and 200 % zoom layouts without horizontal scrolling; axe-core finding no critical or
// serious violation on any tab of any device; and the API refusing a request without the
// token. Screenshots are kept in the artefact directory.
//
//   node browser_test.mjs KOVRACTL ARTEFACT_DIR NODE_MODULES_DIR [--wine WINE_RUN]
//
// With --wine, KOVRACTL is kovractl.exe, run by WINE_RUN over the real kovra.dll, where
// KovraInit is refused (Wine has no policy-configuration class): the page must say why.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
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

async function until(probe, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Polls on a timer, not on animation frames: a page in the background draws no frames.
const waitFor = (page, fn, arg, ms = 5000) =>
  page.waitForFunction(fn, { timeout: ms, polling: 50 }, arg).then(() => true, () => false);

const panel = await startPanel();
const profile = mkdtempSync(join(tmpdir(), 'kovra-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.KOVRA_CHROMIUM || '/usr/bin/chromium', args, headless: true,
  protocolTimeout: 30000 });
const timings = {};

async function openPage(width = 1400, height = 1000) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  await page.goto(panel.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return page;
}

async function selectDevice(page, name) {
  await page.click(`.device-list [data-device="${name}"]`);
  return waitFor(page, (n) => document.querySelector('#device-subtitle')?.textContent.endsWith(n), name);
}

// What each tab must show once its data is there.
const TAB_READY = {
  general: () => document.querySelector('#general-facts')?.textContent.includes('Jack'),
  levels: () => /-?\d/.test(document.querySelector('#master-place input[type="number"]')?.value || ''),
  enhancements: () => document.querySelectorAll('#effects details.effect-set').length > 10,
  advanced: () => Boolean(document.querySelector('#format-choice option')),
  listen: () => document.querySelector('#listen-through')?.textContent.includes('Plays through'),
  test: () => document.querySelectorAll('#speakers .speaker').length > 0,
  driver: () => document.querySelector('#feature-words')?.textContent.length > 0,
};

async function showTab(page, tab) {
  await page.click(`#tab-${tab}`);
  return waitFor(page, TAB_READY[tab], undefined, 8000);
}

async function visibleTabs(page) {
  return page.$$eval('#tabs [role="tab"]', (list) => list.filter((t) => !t.hidden).map((t) => t.dataset.tab));
}

async function axe(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
      .map((v) => `${v.impact} ${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
}

// Presses Tab until the focused element matches `selector` (at most `limit` times).
async function tabTo(page, selector, limit = 80) {
  for (let i = 0; i < limit; i += 1) {
    if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return true;
    await page.keyboard.press('Tab');
  }
  return false;
}

// Replaces what a field holds with `text`, as a user would: select all, then type.
async function clearAndType(page, handle, text) {
  await handle.click();
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await handle.type(text);
}

async function noHorizontalScroll(page) {
  return page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
}

async function wine() {
  // Over the real kovra.dll under Wine: the page names the missing component.
  const page = await openPage();
  const banner = await page.$eval('#init-banner', (n) => ({ hidden: n.hidden, text: n.textContent }));
  check(!banner.hidden, 'the page shows that KovraInit was refused');
  check(banner.text.includes('KOVRA_INIT_FAILED') && banner.text.includes('policy configuration') &&
    banner.text.includes('0x80040154'), `and why: ${banner.text.replace(/\s+/g, ' ').trim()}`);
  check(await page.$eval('#machine-kind', (n) => n.textContent) === 'this machine', 'over the real library, not the simulation');
  const refused = await api(panel, 'GET', '/api/device?device=render:0');
  check(refused.status === 409 && refused.document.error?.kind === 'call', `device verbs answer a call error (${refused.status})`);
  const violations = await axe(page);
  check(violations.length === 0, `axe-core: no critical or serious violation on the refused page ${violations.join('; ')}`);
  check(page.errors.length === 0, `no script errors on the page ${page.errors.join('; ')}`);
  await page.screenshot({ path: join(artefacts, 'panel-wine.png') });
}

async function scenario() {
  // The page loads and shows the default machine's devices.
  const started = Date.now();
  const page = await openPage();
  await page.waitForSelector('#render-list li[data-device="render:0"]');
  await waitFor(page, TAB_READY.general);
  timings.usableMs = Date.now() - started;
  timings.pageReadyMs = Number(await page.$eval('body', (b) => b.dataset.readyMs));
  const renders = await page.$$eval('#render-list [role="option"]', (items) => items.map((li) => li.textContent));
  const captures = await page.$$eval('#capture-list [role="option"]', (items) => items.map((li) => li.textContent));
  check(renders.length === 4 && renders[0].includes('Speakers'), `the render list shows the machine's four render devices (${renders.length})`);
  check(captures.some((t) => t.includes('Stereo Mix')), 'the capture list shows the stereo mix');
  check(await page.$eval('#stream-state', (n) => n.textContent) === 'live', 'the event stream is live');
  const info = await page.$eval('#info', (n) => n.textContent);
  check(info.includes('Driver version') && !info.includes('symbolicLink') && !info.includes('driverVersion'),
    'device information is in plain words, not code names');
  await page.screenshot({ path: join(artefacts, 'panel-main.png') });

  // Every tab of a render and a capture device.
  for (const device of ['render:0', 'capture:0']) {
    check(await selectDevice(page, device), `${device} selected`);
    const shown = await visibleTabs(page);
    const expected = device.startsWith('render')
      ? ['general', 'levels', 'enhancements', 'advanced', 'test', 'driver']
      : ['general', 'levels', 'enhancements', 'advanced', 'listen', 'driver'];
    check(JSON.stringify(shown) === JSON.stringify(expected), `${device} has the tabs ${shown.join(', ')}`);
    for (const tab of shown) {
      check(await showTab(page, tab), `${device}: the ${tab} tab shows its content`);
      await (await page.$('#device-panel')).screenshot({ path: join(artefacts, `tab-${device.replace(':', '-')}-${tab}.png`) });
    }
  }
  await selectDevice(page, 'render:0');
  await showTab(page, 'advanced');
  const now = (await api(panel, 'GET', '/api/device?device=render:0')).document.format;
  const format = await page.$eval('#format-choice', (s) => s.selectedOptions[0]?.textContent || '');
  check(format.includes('(current)') && format.includes(`${now.sampleRate} Hz`) && format.includes(`${now.validBits}-bit`),
    `the format list selects the current format (${format})`);

  // A level moved on the page reads back through PropertyControl.
  await showTab(page, 'levels');
  await page.$eval('#master-level', (input) => {
    input.value = '-30';
    input.dispatchEvent(new Event('change'));
  });
  const readBack = await until(async () => {
    const r = await api(panel, 'POST', '/api/get', { device: 'render:0', command: 'VolumeControl', selector: [4294967295] });
    return r.document.value === '-30.000000' ? r.document.value : null;
  });
  check(readBack === '-30.000000', `PropertyControl VolumeControl reads ${readBack} after the slider moved to -30 dB`);

  // An effect parameter set on the Enhancements tab reads back through PropertyControl.
  await showTab(page, 'enhancements');
  await page.$eval('#effects details[data-format="{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}"][data-category="Mfx"]', (d) => { d.open = true; });
  const slider = await page.$('input[data-effect="EQ_Slider3"]');
  await clearAndType(page, slider, '7');
  await page.keyboard.press('Tab');
  const effect = await until(async () => {
    const r = await api(panel, 'POST', '/api/get', { device: 'render:0', command: 'EQ_Slider3' });
    return r.document.value === '7' ? r.document.value : null;
  });
  check(effect === '7', `PropertyControl EQ_Slider3 reads ${effect} after the page set 7`);
  const eqSwitch = await page.$eval('input[data-effect="Enable_EQ_GFX"]', (n) => n.getAttribute('role'));
  check(eqSwitch === 'switch', 'an Enable_ effect parameter is a switch, not a text box');
  const apoModes = await page.$$eval('select[data-feature="DTSAPO4_OpModeControl"] option', (o) => o.map((x) => x.value));
  check(apoModes.includes('Movie'), `the DTS APO4 modes can be chosen (${apoModes.join(', ')})`);
  await page.select('select[data-feature="DTSAPO4_OpModeControl"]', 'Movie');
  const mode = await until(async () => {
    const r = await api(panel, 'POST', '/api/get', { device: 'render:0', command: 'DTSAPO4_OpModeControl' });
    return r.document.value === 'Movie' ? r.document.value : null;
  });
  check(mode === 'Movie', 'choosing the Movie mode reaches the DTS APO4 effect');
  await (await page.$('#device-panel')).screenshot({ path: join(artefacts, 'panel-enhancements.png') });

  // A refused value is shown beside its control with the API's hint, and stays typed.
  await showTab(page, 'driver');
  const bass = await page.$('input[data-feature="HWEQBassControl"]');
  await clearAndType(page, bass, '200');
  await page.keyboard.press('Tab');
  const shownError = await waitFor(page, () => {
    const input = document.querySelector('input[data-feature="HWEQBassControl"]');
    const error = document.getElementById(`${input.id}-error`);
    return error && !error.hidden && error.textContent.includes('from -96 to 96') && input.getAttribute('aria-invalid') === 'true';
  });
  check(shownError, 'a refused bass of 200 dB is shown beside its control with "from -96 to 96"');
  await new Promise((r) => setTimeout(r, 300));
  check(await page.$eval('input[data-feature="HWEQBassControl"]', (n) => n.value) === '200', 'and the control keeps the 200 the user typed');
  await page.click('#events-toggle');
  check(await page.$$eval('#log li.failed', (items) => items.some((li) => li.textContent.includes('from -96 to 96'))), 'and the events have it too');
  await page.screenshot({ path: join(artefacts, 'panel-refused.png') });
  await page.click('#events-close');

  // Any command of the reference: a read, and a refused set with its hint beside the value.
  await page.$eval('#any-command', (d) => { d.open = true; });
  await page.waitForSelector('#any-name option[value="GetDriverVer"]', { timeout: 5000 });
  await page.select('#any-name', 'GetDriverVer');
  await page.click('#any-get');
  check(await waitFor(page, () => document.querySelector('#any-answer').textContent === '"6.0.9366.1"'),
    'any command: GetDriverVer reads the driver version');
  await page.select('#any-name', 'DevChannelNumControl');
  await clearAndType(page, await page.$('#any-value'), '70000');
  await page.click('#any-set');
  check(await waitFor(page, () => document.querySelector('#any-value-error')?.textContent.includes('from 0 to 65535')),
    'any command: a u16 of 70000 is refused beside the value, "from 0 to 65535"');

  // The spectrum switch shows what the panel last set.
  await page.click('#spectrum-on');
  check(await waitFor(page, () => document.querySelector('#spectrum-on').checked), 'the spectrum switch turns on');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await showTab(page, 'driver');
  check(await waitFor(page, () => document.querySelector('#spectrum-on')?.checked === true), 'and shows on after a reload, whatever the data word');
  await page.click('#spectrum-on');
  const off = await until(async () => (await api(panel, 'GET', '/api/features?device=render:0')).document.spectrum?.on === false);
  check(off === true, 'and switches off again');

  // Two pages agree: a change made in one shows in the other.
  await showTab(page, 'levels');
  const other = await openPage(1000, 900);
  await other.click('#tab-levels');
  await waitFor(other, TAB_READY.levels);
  const before = await other.$eval('#mute', (n) => n.checked);
  // The first page acts, in front; the other, behind it, hears of it on its event stream.
  await page.bringToFront();
  await page.click('#mute');
  check(await waitFor(other, (b) => document.querySelector('#mute').checked !== b, before), 'a mute in one page shows in the other');
  await page.$eval('#master-level', (input) => { input.value = '-12'; input.dispatchEvent(new Event('change')); });
  check(await waitFor(other, () => document.querySelector('#master-place input[type="number"]').value === '-12.00'),
    'a level set in one page shows in the other');
  await page.click('#mute');
  await other.close();
  await page.bringToFront();

  // Controls that cannot act on this device are disabled, with the reason.
  check(await selectDevice(page, 'render:3'), 'the disabled digital output selected');
  await showTab(page, 'levels');
  check(await page.$eval('#master-level', (n) => n.disabled) &&
    (await page.$eval('#levels-reason', (n) => !n.hidden && n.textContent.includes('disabled'))), 'its level is disabled, saying why');
  await showTab(page, 'test');
  check(await page.$eval('#play-all', (n) => n.disabled) &&
    (await page.$eval('#test-reason', (n) => n.textContent.includes('would go to the default device'))),
  'its test sound is disabled: it would go to the default device');
  check(await selectDevice(page, 'capture:3'), 'the stereo mix selected');
  await showTab(page, 'listen');
  check(await page.$eval('#listen-start', (n) => n.disabled) &&
    (await page.$eval('#listen-reason', (n) => n.textContent.includes('not a listen source'))), 'listening is disabled: not a listen source');
  check(await selectDevice(page, 'render:2'), 'the unplugged line out selected');
  await showTab(page, 'general');
  check(await page.$eval('#enable', (n) => n.disabled && n.checked) &&
    (await page.$eval('#enable-reason', (n) => n.textContent.includes('unplugged'))), 'an unplugged device offers no "enable"');

  // The disabled digital output enabled from its General tab, and disabled again.
  check(await selectDevice(page, 'render:3'), 'the digital output selected again');
  await showTab(page, 'general');
  check(await page.$eval('#enable', (n) => !n.disabled && !n.checked), 'its enable switch is off and usable');
  await page.click('#enable');
  check(await waitFor(page, () => document.querySelector('#render-list [data-device="render:3"] .state')?.textContent === 'active'),
    'switched on, the device is active in the list');
  await page.click('#enable');
  check(await waitFor(page, () => document.querySelector('#render-list [data-device="render:3"] .state')?.textContent === 'disabled'),
    'switched off, disabled again');

  // The device list and a test sound by keyboard alone.
  const keys = await openPage();
  check(await tabTo(keys, '#render-list [role="option"]'), 'Tab reaches the device list');
  await keys.keyboard.press('ArrowDown');
  check(await waitFor(keys, () => document.querySelector('#render-list [data-device="render:1"]').getAttribute('aria-selected') === 'true' &&
    document.querySelector('#device-title').textContent.includes('Headphones')), 'ArrowDown selects the headphones');
  check(await tabTo(keys, '#tabs [role="tab"]'), 'Tab reaches the tabs');
  for (let i = 0; i < 4; i += 1) await keys.keyboard.press('ArrowRight');
  check(await keys.$eval('#tab-test', (t) => t.getAttribute('aria-selected') === 'true'), 'the arrow keys reach the Test tab');
  check(await tabTo(keys, '#speakers .speaker[data-mask="2"]'), 'Tab reaches the front right speaker');
  await keys.keyboard.press('Enter');
  const waves = await keys.waitForSelector('#waveforms .wave.sounding', { timeout: 5000 }).then(
    () => keys.$$eval('#waveforms .wave', (items) => items.map((w) => ({ channel: w.dataset.channel, sounding: w.classList.contains('sounding') }))),
    () => []);
  check(waves.length === 2 && waves[1].sounding && !waves[0].sounding,
    `Enter on the front right speaker sounds channel 1 only (${JSON.stringify(waves)})`);
  await keys.keyboard.down('Shift');
  await keys.keyboard.press('Tab');
  await keys.keyboard.up('Shift');
  await keys.keyboard.press(' ');
  check(await waitFor(keys, () => document.querySelector('#waveforms .wave[data-channel="0"]')?.classList.contains('sounding')),
    'Space on the front left speaker sounds channel 0');
  await (await keys.$('#device-panel')).screenshot({ path: join(artefacts, 'panel-test-sound.png') });
  check(keys.errors.length === 0, `no script errors on the keyboard page ${keys.errors.join('; ')}`);
  await keys.close();
  await page.bringToFront();

  // An unplug on the simulated machine shows without a reload, named in the events.
  await page.evaluate(() => { window.sameDocument = true; });
  const state = await api(panel, 'GET', '/api/state');
  const headphones = state.document.devices.find((d) => d.name === 'render:1');
  check(headphones?.stateName === 'active', 'render:1 starts active');
  await page.click(`#machine [data-endpoint="${headphones.endpointId}"] button[data-action="unplug"]`);
  check(await waitFor(page, () => document.querySelector('#render-list [data-device="render:1"] .state')?.textContent === 'unplugged'),
    'render:1 shows as unplugged');
  check(await page.evaluate(() => window.sameDocument === true), 'without a reload');
  await page.click('#events-toggle');
  const named = await waitFor(page, () => [...document.querySelectorAll('#log li.callback')].some((li) =>
    li.textContent.includes('device unplugged') && li.textContent.includes('Headphones')));
  check(named, 'the events name the unplugged device, not "any device"');
  const times = await page.$$eval('#log li time', (t) => t.slice(0, 3).map((x) => x.textContent));
  check(times.length > 0 && times.every((t) => /^\d\d:\d\d:\d\d\.\d{3}$/.test(t)), `event lines carry their times (${times.join(', ')})`);
  await page.screenshot({ path: join(artefacts, 'panel-events.png') });
  await page.click('#events-close');
  await page.click(`#machine [data-endpoint="${headphones.endpointId}"] button[data-action="plug"]`);
  await waitFor(page, () => document.querySelector('#render-list [data-device="render:1"] .state')?.textContent === 'active');

  // axe-core: no critical or serious violation on any tab of any device.
  const a11y = await openPage();
  const names = state.document.devices.map((d) => d.name);
  const found = [];
  for (const device of names) {
    await selectDevice(a11y, device);
    for (const tab of await visibleTabs(a11y)) {
      await showTab(a11y, tab);
      if (tab === 'enhancements') await a11y.$$eval('#effects details', (list) => list.forEach((d) => { d.open = true; }));
      for (const v of await axe(a11y)) found.push(`${device}/${tab}: ${v}`);
    }
  }
  await a11y.click('#events-toggle');
  for (const v of await axe(a11y)) found.push(`events drawer: ${v}`);
  check(found.length === 0, `axe-core: no critical or serious violation on any tab of ${names.length} devices ${found.slice(0, 8).join('; ')}`);
  check(a11y.errors.length === 0, `no script errors while walking every tab ${a11y.errors.join('; ')}`);
  await a11y.close();
  await page.bringToFront();

  // 360 px wide and 200 % zoom (a 1280 px window at 200 % is 640 px of CSS): no horizontal
  // scrolling on any tab; the device list becomes a drop-down.
  for (const [width, label] of [[360, '360 px'], [640, '200 % zoom']]) {
    const narrow = await openPage(width, 780);
    check(await narrow.$eval('#device-select', (s) => s.offsetParent !== null), `${label}: the device list is a drop-down`);
    const wide = [], narrowFound = [];
    for (const device of ['render:0', 'capture:0']) {
      await narrow.select('#device-select', device);
      await waitFor(narrow, (n) => document.querySelector('#device-subtitle')?.textContent.endsWith(n), device);
      for (const tab of await visibleTabs(narrow)) {
        await showTab(narrow, tab);
        if (!(await noHorizontalScroll(narrow))) wide.push(`${device}/${tab} ${await narrow.evaluate(() => document.documentElement.scrollWidth)}`);
        if (width === 360) for (const v of await axe(narrow)) narrowFound.push(`${device}/${tab}: ${v}`);
        if (width === 360 && device === 'render:0' && (tab === 'general' || tab === 'levels' || tab === 'test'))
          await narrow.screenshot({ path: join(artefacts, `panel-360-${tab}.png`), fullPage: true });
      }
    }
    await narrow.click('#events-toggle');
    if (!(await noHorizontalScroll(narrow))) wide.push('events drawer');
    check(wide.length === 0, `${label}: no horizontal scrolling on any tab ${wide.join(', ')}`);
    if (width === 360) check(narrowFound.length === 0, `360 px: axe-core finds no critical or serious violation ${narrowFound.slice(0, 6).join('; ')}`);
    await narrow.close();
  }
  await page.bringToFront();

  // Requests without the token are refused, from outside and from the page itself; a page
  // opened without it says so instead of waiting for ever.
  const outside = await api(panel, 'GET', '/api/state', undefined, null);
  check(outside.status === 403 && outside.document.error?.kind === 'usage', `a request without the token is refused (${outside.status})`);
  const inside = await page.evaluate(async () => (await fetch('/api/device?device=render:0')).status);
  check(inside === 403, `the page's own request without the token is refused (${inside})`);
  const wrong = await api(panel, 'GET', '/api/state', undefined, '0'.repeat(32));
  check(wrong.status === 403, 'a wrong token is refused');
  const bare = await browser.newPage();
  await bare.goto(panel.origin + '/');
  check(await waitFor(bare, () => !document.querySelector('#init-banner').hidden &&
    document.querySelector('#init-summary').textContent.includes('token')), 'a page without the token says it lacks the token');
  await bare.close();
  await page.bringToFront();

  check(page.errors.length === 0, `no script errors on the page ${page.errors.join('; ')}`);
  // The README's picture: the Levels tab with a signal on the meter.
  await selectDevice(page, 'render:0');
  await showTab(page, 'levels');
  const speakers = state.document.devices.find((d) => d.name === 'render:0');
  await api(panel, 'POST', '/api/sim/peak', { endpointId: speakers.endpointId, peak: 0.5 });
  check(await waitFor(page, () => document.querySelector('#meter-value').textContent === '-6.0 dB'), 'the meter shows a peak of 0.5 as -6.0 dB');
  await page.screenshot({ path: join(artefacts, 'panel-final.png') });
  await api(panel, 'POST', '/api/sim/peak', { endpointId: speakers.endpointId, peak: 0 });
}

try {
  if (underWine) await wine();
  else await scenario();
} catch (e) {
  check(false, `the scenario ran to its end: ${e.stack || e}`);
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
