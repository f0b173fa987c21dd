// The panel: both device lists, the selected device's controls, the driver's features, the
// test sound, listen, ASIO and the simulated machine, all through the panel's JSON API, and
// live from the host callback's events.
import { get, post, events, ApiError } from './api.js';
import { $, el, rows, drawSpeakers, drawWaveforms } from './views.js';

const ROLES = ['console', 'multimedia', 'communications'];
// System events after which the device lists are built again: active, disabled, not
// present, unplugged, and the default devices changed.
const LIST_EVENTS = new Set([1, 2, 4, 8, 64, 1024]);
const page = { state: null, device: null, detail: null, stream: null, timers: {} };

function say(text, failed = false) {
  log({ kind: 'call', entry: { call: 'panel', codeName: text, ok: !failed } });
}

function describe(kind, entry) {
  if (kind === 'callback') {
    const e = entry.event;
    return `callback ${e.controlKindName} (${e.controlKind}) ${e.flow} device ${e.deviceId}: ${e.codeName} (${e.code})`;
  }
  const command = entry.command ? ` ${entry.command}` : '';
  const code = entry.code === undefined ? '' : ` = 0x${(entry.code >>> 0).toString(16).padStart(8, '0')}`;
  return `${entry.call}${command}${code} ${entry.codeName}`;
}

function log({ kind, entry }) {
  const list = $('#log');
  const failed = kind !== 'callback' && entry.ok === false;
  list.prepend(el('li', { class: `${kind}${failed ? ' failed' : ''}`, text: describe(kind, entry) }));
  while (list.children.length > 1000) list.lastChild.remove();
}

// Runs a request; a refusal goes to the log in words instead of breaking the page.
async function attempt(what, work) {
  try {
    return await work();
  } catch (e) {
    const message = e instanceof ApiError ? e.message : String(e);
    say(`${what}: ${message}`, true);
    return null;
  }
}

function later(name, ms, work) {
  clearTimeout(page.timers[name]);
  page.timers[name] = setTimeout(work, ms);
}

// ---- device lists ----
function deviceItem(d) {
  const roles = (d.defaultRoles || []).map((r) => el('span', { class: 'role', text: r }));
  return el('li', {
    'data-device': d.name,
    class: `state-${d.stateName.replace(/ /g, '-')}${page.device === d.name ? ' selected' : ''}`,
    onclick: () => select(d.name),
  },
  el('div', { class: 'name', text: `${d.name} ${d.friendlyName}` }),
  el('div', { class: 'meta' }, `${d.typeName} · `, el('span', { class: 'state', text: d.stateName }), ...roles));
}

async function loadState() {
  const state = await attempt('device lists', () => get('/api/state'));
  if (!state) return;
  page.state = state;
  $('#machine-kind').textContent = state.simulated ? 'simulated machine' : 'this machine';
  document.body.classList.toggle('simulated', state.simulated);
  for (const node of document.querySelectorAll('.sim-only')) node.hidden = !state.simulated;
  if (!state.initialised) {
    const failed = state.init.results.find((r) => !r.ok);
    $('#init-banner').hidden = false;
    $('#init-summary').textContent = `${failed ? `${failed.call} answered ${failed.codeName} (0x${(failed.code >>> 0).toString(16)}). ` : ''}${state.init.diagnosis?.summary || ''}`;
    rows($('#init-checks'), (state.init.diagnosis?.checks || []).map((c) =>
      [c.component, `${c.ok ? 'available' : 'missing'} — ${c.classId}: ${c.hresult} ${c.meaning}`]));
  }
  const byFlow = (flow) => state.devices.filter((d) => d.flow === flow).map(deviceItem);
  $('#render-list').replaceChildren(...byFlow('render'));
  $('#capture-list').replaceChildren(...byFlow('capture'));
  $('#other-list').replaceChildren(...state.otherEndpoints.map((o) => el('li', { text: o.endpointId })));
  if (state.simulated) drawMachine(state);
  if (!page.device && state.devices.length) await select(state.devices[0].name);
}

// A system event changes what the lists hold: the host builds them again.
async function rebuildLists() {
  await attempt('CreateDeviceList', () => post('/api/lists'));
  await loadState();
  if (page.device) loadDevice();
}

// ---- the selected device ----
// The device's controls first; its format table and features (many more calls) after.
async function select(name) {
  if (page.device === name) return loadDevice();
  page.device = name;
  for (const li of document.querySelectorAll('.device-list li')) li.classList.toggle('selected', li.dataset.device === name);
  openStream();
  await loadDevice();
  loadFormats();
  loadFeatures();
}

function levelText(level) {
  return [level.db === undefined ? '—' : `${level.db.toFixed(2)} dB`, level.scalar === undefined ? '' : level.scalar.toFixed(3)];
}

function slider(input, range, level, channel) {
  input.min = range.minDb ?? -96;
  input.max = range.maxDb ?? 0;
  input.step = range.stepDb || 0.5;
  if (document.activeElement !== input && level.db !== undefined) input.value = level.db;
  input.onchange = () => setLevel(channel, Number(input.value));
}

async function setLevel(channel, db) {
  const body = { device: page.device, db };
  if (channel !== 'master') body.channel = channel;
  await attempt('level', () => post('/api/level', body));
  loadDevice();
}

async function loadDevice() {
  const name = page.device;
  const d = await attempt('device state', () => get('/api/device', { device: name }));
  if (!d || name !== page.device) return;
  page.detail = d;
  $('#device-panel').hidden = false;
  $('#features-panel').hidden = false;
  $('#sound-panel').hidden = d.device.flow !== 'render';
  $('#listen-panel').hidden = d.device.flow !== 'capture';
  $('#device-title').textContent = `${d.device.name} — ${d.device.friendlyName}`;
  $('#device-subtitle').textContent = `${d.device.typeName}, ${d.device.stateName} · ${d.device.endpointId}`;
  slider($('#master-level'), d.range, d.master, 'master');
  const [db, scalar] = levelText(d.master);
  $('#master-db').textContent = db;
  $('#master-scalar').textContent = scalar;
  $('#channels').replaceChildren(...d.channels.map((c) => {
    const input = el('input', { type: 'range', 'data-channel': String(c.channel) });
    slider(input, d.range, c, c.channel);
    const [cdb, cscalar] = levelText(c);
    return el('div', { class: 'level-row' }, el('label', { text: `channel ${c.channel}` }), input,
      el('output', { text: cdb }), el('output', { class: 'muted', text: cscalar }));
  }));
  $('#mute').checked = d.muted === true;
  $('#mute').disabled = d.muted === null;
  meter(d.meter.peak);
  const f = d.format;
  $('#format').textContent = f.sampleRate
    ? `${f.sampleRate} Hz, ${f.validBits ?? f.containerBits}-bit (container ${f.containerBits}), ${f.channels} channels, mask 0x${(f.channelMask ?? 0).toString(16)}`
    : 'not readable';
  for (const b of document.querySelectorAll('#roles button')) b.classList.toggle('on', d.defaultRoles.includes(b.dataset.role));
  $('#enable').textContent = d.enabled === false ? 'enable' : 'disable';
  $('#enable').dataset.enabled = String(d.enabled !== false);
  $('#analog').replaceChildren(...d.analogPaths.map((p) => {
    const input = el('input', { type: 'number', step: '0.5', value: p.db ?? '' });
    input.onchange = () => attempt('analog level', () => post('/api/analog', { device: page.device, path: p.index, db: Number(input.value) })).then(loadDevice);
    const mute = el('input', { type: 'checkbox', checked: p.muted === true });
    mute.onchange = () => attempt('analog mute', () => post('/api/analog', { device: page.device, path: p.index, muted: mute.checked })).then(loadDevice);
    return el('tr', {}, el('th', { text: p.name }), el('td', {}, input, ' dB '), el('td', {}, el('label', {}, mute, ' muted')));
  }));
  if (!d.analogPaths.length) $('#analog').replaceChildren(el('tr', {}, el('td', { class: 'muted', text: 'none' })));
  rows($('#info'), Object.entries(d.info));
  // The layout is drawn again only when the device or its speakers change.
  const layout = `${d.device.name}/${f.channelMask}`;
  if (d.device.flow === 'render' && page.layout !== layout) {
    page.layout = layout;
    drawSpeakers($('#speakers'), f.channelMask, play);
  }
  if (d.device.flow === 'capture') loadListen();
}

async function loadFormats() {
  const name = page.device;
  const r = await attempt('formats', () => get('/api/formats', { device: name }));
  if (!r || name !== page.device) return;
  $('#format-choice').replaceChildren(...r.supportedFormats.map((f) =>
    el('option', { value: JSON.stringify(f), text: `${f.sampleRate} Hz, ${f.bits}-bit, ${f.channels} ch` })));
}

function meter(peak) {
  if (peak === undefined) return;
  $('#meter-bar').style.width = `${Math.round(Math.min(Math.max(peak, 0), 1) * 100)}%`;
  $('#meter-value').textContent = peak.toFixed(3);
}

function spectrum(bars) {
  const node = $('#spectrum');
  if (node.children.length !== bars.length) node.replaceChildren(...bars.map(() => el('div')));
  bars.forEach((v, i) => { node.children[i].style.height = `${Math.min(Math.max(v, 0), 100)}%`; });
}

// ---- features ----
async function loadFeatures() {
  const name = page.device;
  const f = await attempt('features', () => get('/api/features', { device: name }));
  if (!f || name !== page.device) return;
  $('#feature-words').textContent = f.featureWords.length ? `feature words ${f.featureWords.join(', ')}` : 'no feature words';
  $('#feature-bits').replaceChildren(...f.features.map((b) => el('li', { text: b.name })));
  $('#features').replaceChildren(...f.values.filter((v) => v.command !== 'SpectrumControl').map((v) => {
    let control = el('span', { text: v.value });
    if (v.settable) {
      control = el('input', { type: 'text', value: v.value, size: '8', 'data-command': v.command });
      control.onchange = () => {
        const body = { device: page.device, command: v.command, value: Number(control.value) };
        if (v.selector !== undefined) body.selector = v.selector;
        attempt(v.command, () => post('/api/feature', body)).then(loadFeatures);
      };
    }
    return el('tr', {}, el('th', { text: v.meaning }), el('td', { class: 'muted', text: v.command }), el('td', {}, control));
  }));
  const analyser = f.values.find((v) => v.command === 'SpectrumControl');
  $('#spectrum-on').disabled = !analyser;
  $('#spectrum-on').checked = analyser?.value === '1';
}

// ---- test sound ----
async function play(speaker) {
  for (const s of document.querySelectorAll('#speakers .speaker'))
    s.classList.toggle('played', speaker !== 'all' && Number(s.dataset.mask) === speaker);
  const r = await attempt('test sound', () => post('/api/play', { device: page.device, speaker }));
  if (!r) return;
  const target = speaker === 'all' ? 'all speakers' : `speaker 0x${speaker.toString(16)}`;
  if (r.played) {
    const sounding = r.played.channels.filter((c) => c.sounding).map((c) => c.channel);
    $('#play-result').textContent = `${target}: mask 0x${r.channelMask.toString(16)}, ${r.played.channels.length} channel(s) at ${r.played.sampleRate} Hz; sound on channel(s) ${sounding.join(', ') || 'none'}`;
    drawWaveforms($('#waveforms'), r.played.channels, page.detail?.format?.channelMask || 0x3);
  } else {
    $('#play-result').textContent = `${target}: playing (mask 0x${r.channelMask.toString(16)})`;
  }
}

// ---- listen ----
async function loadListen() {
  const r = await attempt('listen state', () => get('/api/listen', { device: page.device }));
  if (r) showListen(r);
}
function showListen(r) {
  const parts = [r.listening ? 'listening' : 'not listening'];
  if (r.sessions) parts.push(`${r.sessions.open} session(s) open, ${r.sessions.running} running`);
  if (r.captureMonitor) parts.push(`capture monitor: ${r.captureMonitor.initialisedClients} initialised client(s), ${r.captureMonitor.initialisations} initialisation(s)`);
  $('#listen-state').textContent = parts.join(' · ');
}
async function listen(on) {
  const r = await attempt(on ? 'listen' : 'stop listening', () => post('/api/listen', { device: page.device, on }));
  if (r) showListen(r);
}
async function takeover() {
  const d = page.detail?.device;
  if (!d) return;
  await attempt('takeover', () => post('/api/sim/takeover', { endpointId: d.endpointId }));
  loadListen();
}

// ---- ASIO ----
async function loadAsio() {
  const r = await attempt('ASIO drivers', () => get('/api/asio'));
  if (!r) return;
  if (!r.drivers.length) {
    $('#asio').replaceChildren(el('tr', {}, el('td', { class: 'muted', text: 'no ASIO driver is installed' })));
    return;
  }
  $('#asio').replaceChildren(...r.drivers.map((d) => el('tr', {}, el('th', { text: d.name }), el('td', { class: 'muted', text: d.classId }),
    el('td', {}, el('button', { text: 'open panel', onclick: () => openAsio(d.classId) })))));
}
async function openAsio(classId) {
  const r = await attempt('ShowAsioPanel', () => post('/api/asio/open', { classId }));
  if (r) $('#asio-result').textContent = `ShowAsioPanel answered ${r.asioResult}${(r.messageBoxes || []).map((b) => ` · message "${b.caption}": ${b.text}`).join('')}`;
}

// ---- the simulated machine ----
function drawMachine(state) {
  const endpoints = [...state.devices.map((d) => ({ id: d.endpointId, label: `${d.name} ${d.friendlyName}`, state: d.stateName })),
    ...state.otherEndpoints.map((o) => ({ id: o.endpointId, label: 'not listed', state: '' }))];
  $('#machine').replaceChildren(...endpoints.map((e) => {
    const act = (path, body, what) => attempt(what, () => post(path, { endpointId: e.id, ...body }));
    const role = el('select', {}, ...ROLES.map((r) => el('option', { value: r, text: r })));
    const peak = el('input', { type: 'range', min: '0', max: '1', step: '0.05', value: '0' });
    peak.onchange = () => act('/api/sim/peak', { peak: Number(peak.value) }, 'set peak');
    return el('tr', { 'data-endpoint': e.id }, el('th', {}, e.label, el('div', { class: 'muted', text: e.id })),
      el('td', {}, el('button', { text: 'unplug', 'data-action': 'unplug', onclick: () => act('/api/sim/unplug', {}, 'unplug') }),
        ' ', el('button', { text: 'plug', 'data-action': 'plug', onclick: () => act('/api/sim/plug', {}, 'plug') })),
      el('td', {}, role, el('button', { text: 'make default', onclick: () => act('/api/sim/default', { role: role.value }, 'default') })),
      el('td', {}, 'peak ', peak));
  }));
}

// ---- live events ----
function openStream() {
  page.stream?.close();
  page.stream = events(page.device, {
    open: () => { $('#stream-state').textContent = 'live'; $('#stream-state').className = 'badge live'; },
    error: () => { $('#stream-state').textContent = 'reconnecting…'; $('#stream-state').className = 'badge down'; },
    callback: (entry) => {
      log({ kind: 'callback', entry });
      // A device's state or a default changed: the lists are built again. Building them
      // stores endpoint properties, whose own notifications only refresh the device shown.
      const { controlKind: kind, code } = entry.event;
      if (kind === 18 || (kind === 7 && LIST_EVENTS.has(code))) later('lists', 100, rebuildLists);
      else if (kind !== 8) later('device', 100, loadDevice);
    },
    call: (entry) => log({ kind: 'call', entry }),
    read: (entry) => log({ kind: 'read', entry }),
    meter: (frame) => {
      if (frame.device !== page.device) return;
      meter(frame.peak);
      if (frame.spectrum) spectrum(frame.spectrum);
    },
  });
}

function wire() {
  $('#mute').onchange = () => attempt('mute', () => post('/api/mute', { device: page.device, muted: $('#mute').checked })).then(loadDevice);
  for (const b of document.querySelectorAll('#roles button'))
    b.onclick = () => attempt('default device', () => post('/api/default', { device: page.device, role: b.dataset.role })).then(loadState).then(loadDevice);
  $('#enable').onclick = () => attempt('enable', () => post('/api/enable', { device: page.device, enabled: $('#enable').dataset.enabled !== 'true' })).then(rebuildLists);
  $('#format-set').onclick = () => {
    const f = JSON.parse($('#format-choice').value || 'null');
    if (f) attempt('format', () => post('/api/format', { device: page.device, sampleRate: f.sampleRate, bits: f.bits, channels: f.channels })).then(loadDevice);
  };
  $('#spectrum-on').onchange = () => attempt('spectrum', () => post('/api/spectrum', { device: page.device, on: $('#spectrum-on').checked })).then(loadFeatures);
  $('#play-all').onclick = () => play('all');
  $('#play-stop').onclick = () => attempt('stop', () => post('/api/stop'));
  $('#listen-start').onclick = () => listen(true);
  $('#listen-stop').onclick = () => listen(false);
  $('#listen-takeover').onclick = takeover;
  $('#log-calls').onchange = () => $('#log').classList.toggle('hide-calls', !$('#log-calls').checked);
  $('#log-reads').onchange = () => $('#log').classList.toggle('hide-reads', !$('#log-reads').checked);
  $('#log-callbacks').onchange = () => $('#log').classList.toggle('hide-callbacks', !$('#log-callbacks').checked);
}

async function start() {
  wire();
  const [history] = await Promise.all([attempt('event log', () => get('/api/log')), loadState()]);
  for (const e of history?.entries || []) log({ kind: e.kind, entry: e.entry });
  if (!page.stream) openStream();
  loadAsio();
  // How long after navigation the page had its lists and the selected device's controls.
  document.body.dataset.readyMs = String(Math.round(performance.now()));
  document.body.dataset.ready = 'true';
}

start();
