// The panel: the device list and, for the selected device, the tabs of the sound panel
// (tabs.js), the simulated machine's own actions, ASIO and the events drawer, all through
// the panel's JSON API and live from its event stream. A device's whole state is one
// request; the heavier reads (formats, features, effect parameters) wait for their tab.
import { get, post, events, ApiError } from './api.js';
import { $, $$, el, rows, showError, clearError, drawWaveforms } from './views.js';
import { EventLog } from './events.js';
import * as tabs from './tabs.js';

const ROLES = ['console', 'multimedia', 'communications'];
// System events after which the device lists are built again: active, disabled, not
// present, unplugged, and the default devices changed.
const LIST_EVENTS = new Set([1, 2, 4, 8, 64, 1024]);
const page = { state: null, device: null, detail: null, stream: null, timers: {}, tab: 'general', loaded: {}, structure: null };
const ctx = { page };

const log = new EventLog($('#log'), $('#events-count'), (flow, id) => {
  const d = page.state?.devices.find((x) => x.flow === flow && x.id === id);
  return d ? `${d.name} ${d.friendlyName}` : `${flow}:${id}`;
}, (endpointId) => {
  const d = page.state?.devices.find((x) => x.endpointId === endpointId);
  return d ? `${d.name} ${d.friendlyName}` : null;
});

function say(text, failed = false) {
  log.add('panel', { text, failed });
}

function errorWords(e) {
  if (e instanceof ApiError) return { message: e.message, hint: e.document?.error?.hint };
  return { message: String(e?.message || e) };
}

// Runs a change; a refusal is shown beside `control` (message and hint) and in the log,
// and the control keeps what the user gave it until they change it.
ctx.act = async (what, control, work) => {
  if (control) {
    clearError(control);
    control.dataset.pending = 'true';
  }
  try {
    const answer = (await work()) ?? {};
    if (control) delete control.dataset.pending;
    return answer;
  } catch (e) {
    if (control) delete control.dataset.pending;
    const error = errorWords(e);
    if (!control || !showError(control, error)) say(`${what}: ${error.message}${error.hint ? ` — ${error.hint}` : ''}`, true);
    else say(`${what} refused: ${error.message}${error.hint ? ` — ${error.hint}` : ''}`, true);
    return null;
  }
};

// A read: a refusal goes to the log in words instead of breaking the page.
async function attempt(what, work) {
  try {
    return await work();
  } catch (e) {
    const error = errorWords(e);
    say(`${what}: ${error.message}${error.hint ? ` — ${error.hint}` : ''}`, true);
    if (e instanceof ApiError && e.status === 403) tokenMissing(error);
    return null;
  }
}

function later(name, ms, work) {
  clearTimeout(page.timers[name]);
  page.timers[name] = setTimeout(work, ms);
}

function tokenMissing(error) {
  $('#init-banner').hidden = false;
  $('#init-title').textContent = 'The panel refused this page';
  $('#init-summary').textContent = `${error.message}. ${error.hint || ''}`;
  $('#stream-state').textContent = 'not connected';
  $('#stream-state').className = 'badge down';
  page.refused = true;
}

// ---- the device list ----
function deviceOption(d) {
  const roles = (d.defaultRoles || []).map((r) => el('span', { class: 'role', text: r }));
  const selected = page.device === d.name;
  return el('li', {
    role: 'option', id: `device-${d.name.replace(':', '-')}`, 'data-device': d.name, 'aria-selected': String(selected),
    tabindex: selected ? '0' : '-1',
    class: `state-${d.stateName.replace(/ /g, '-')}${selected ? ' selected' : ''}`,
    onclick: () => select(d.name),
  },
  el('div', { class: 'name', text: d.friendlyName || d.name }),
  el('div', { class: 'meta' }, `${d.typeName} · `, el('span', { class: 'state', text: d.stateName }), ` · ${d.name}`, ...roles));
}

// Arrow keys move through both lists (the selection follows), Home and End jump.
function listKeys(e) {
  const options = $$('.device-list [role="option"]');
  const at = options.indexOf(document.activeElement);
  if (at < 0) return;
  let next = null;
  if (e.key === 'ArrowDown') next = Math.min(at + 1, options.length - 1);
  else if (e.key === 'ArrowUp') next = Math.max(at - 1, 0);
  else if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = options.length - 1;
  else if (e.key === 'Enter' || e.key === ' ') next = at;
  if (next === null) return;
  e.preventDefault();
  options[next].focus();
  select(options[next].dataset.device);
}

function drawLists(state) {
  const byFlow = (flow) => state.devices.filter((d) => d.flow === flow);
  const focused = document.activeElement?.dataset?.device;
  $('#render-list').replaceChildren(...byFlow('render').map(deviceOption));
  $('#capture-list').replaceChildren(...byFlow('capture').map(deviceOption));
  if (focused) document.querySelector(`.device-list [data-device="${focused}"]`)?.focus();
  const group = (label, flow) => el('optgroup', { label }, ...byFlow(flow).map((d) =>
    el('option', { value: d.name, text: `${d.friendlyName || d.name} — ${d.stateName}${d.defaultRoles?.length ? ' (default)' : ''}`, selected: d.name === page.device })));
  $('#device-select').replaceChildren(group('Playback', 'render'), group('Recording', 'capture'));
}

async function loadState() {
  const state = await attempt('device lists', () => get('/api/state'));
  if (!state) return;
  page.state = state;
  $('#machine-kind').textContent = state.simulated ? 'simulated machine' : 'this machine';
  document.body.classList.toggle('simulated', state.simulated);
  for (const node of $$('.sim-only')) node.hidden = !state.simulated;
  if (!state.initialised) {
    const failed = state.init.results.find((r) => !r.ok);
    $('#init-banner').hidden = false;
    $('#init-summary').textContent = `${failed ? `${failed.call} answered ${failed.codeName} (0x${(failed.code >>> 0).toString(16)}). ` : ''}${state.init.diagnosis?.summary || ''}`;
    rows($('#init-checks'), (state.init.diagnosis?.checks || []).map((c) =>
      [c.component, `${c.ok ? 'available' : 'missing'} — ${c.classId}: ${c.hresult} ${c.meaning}`]));
  }
  drawLists(state);
  if (state.simulated) drawMachine(state);
  if (!page.device && state.devices.length) await select(state.devices[0].name);
}

// A system event changes what the lists hold: the host builds them again.
async function rebuildLists() {
  await attempt('CreateDeviceList', () => post('/api/lists'));
  await loadState();
  if (page.device) await loadDevice();
}
// After a change of its own the page waits for the change on its event stream, which every
// page hears (one read of the state, not two); without a live stream it reads at once.
const afterChange = () => (page.live ? 150 : 0);
ctx.rebuildLists = () => later('lists', afterChange(), rebuildLists);

// ---- the selected device ----
async function select(name) {
  if (page.device === name) return loadDevice();
  page.device = name;
  page.loaded = {};
  page.structure = null;
  for (const li of $$('.device-list [role="option"]')) {
    const on = li.dataset.device === name;
    li.classList.toggle('selected', on);
    li.setAttribute('aria-selected', String(on));
    li.tabIndex = on ? 0 : -1;
  }
  $('#device-select').value = name;
  // What the tabs showed of the device before is gone until its own reads come.
  $('#format-place').replaceChildren();
  $('#format-switches-place').replaceChildren();
  delete $('#format-switches-place').dataset.device;
  $('#effects').replaceChildren(el('p', { class: 'muted', text: 'loading…' }));
  ctx.driverBuilt = null;
  delete $('#any-command-place').dataset.device;
  $('#any-command-place').replaceChildren();
  $('#any-command').open = false;
  openStream();
  await loadDevice();
}

async function loadDevice() {
  const name = page.device;
  const d = await attempt('device state', () => get('/api/device', { device: name }));
  if (!d || name !== page.device) return;
  page.detail = d;
  $('#device-panel').hidden = false;
  $('#device-title').textContent = d.device.friendlyName || d.device.name;
  $('#device-subtitle').textContent = `${d.device.flow === 'render' ? 'Playback' : 'Recording'} · ${d.device.typeName} · ${d.device.stateName} · ${d.device.name}`;
  // The controls are built again only when the device or its shape changes.
  const structure = `${d.device.name}/${d.channels.length}/${d.analogPaths.length}`;
  if (page.structure !== structure) {
    page.structure = structure;
    tabs.buildGeneral(ctx, d);
    tabs.buildLevels(ctx, d);
    for (const t of $$('#tabs [role="tab"]')) t.hidden = Boolean(t.dataset.flow && t.dataset.flow !== d.device.flow);
    if ($(`#tab-${page.tab}`).hidden) showTab('general', false);
  }
  tabs.updateGeneral(ctx, d);
  tabs.updateLevels(ctx, d);
  tabs.updateTest(ctx, d);
  tabs.updateAdvanced(ctx, d, page.loaded.formats, page.loaded.features);
  if (d.device.flow === 'capture') tabs.updateListen(ctx, d, page.state, page.loaded.listen);
  loadTab(page.tab);
}
ctx.reloadDevice = () => later('device', afterChange(), loadDevice);

// What a tab needs beyond the device's state, read once when the tab is first shown.
async function loadTab(tab, again = false) {
  const name = page.device;
  const needs = { advanced: ['formats', 'features'], enhancements: ['features'], driver: ['features'], listen: ['listen'] }[tab] || [];
  const paths = { formats: '/api/formats', features: '/api/features', listen: '/api/listen' };
  for (const need of needs) {
    if (!again && page.loaded[need]) continue;
    const r = await attempt(need, () => get(paths[need], { device: name }));
    if (!r || name !== page.device) return;
    page.loaded[need] = r;
  }
  if (tab === 'enhancements' && !page.loaded.effects) {
    const r = await attempt('effect parameters', () => get('/api/effects', { device: name }));
    if (!r || name !== page.device) return;
    page.loaded.effects = r;
    tabs.buildEffects(ctx, r);
  }
  const d = page.detail;
  if (!d) return;
  if (tab === 'advanced') tabs.updateAdvanced(ctx, d, page.loaded.formats, page.loaded.features);
  if ((tab === 'driver' || tab === 'enhancements') && page.loaded.features) tabs.updateDriver(ctx, page.loaded.features);
  if (tab === 'listen') tabs.updateListen(ctx, d, page.state, page.loaded.listen);
}
ctx.reloadFeatures = () => later('features', afterChange(), () => loadTab(page.tab, true));
ctx.effectValue = (name, value) => tabs.updateEffect(ctx, name, value);

// ---- tabs ----
function showTab(tab, focus = false) {
  page.tab = tab;
  for (const t of $$('#tabs [role="tab"]')) {
    const on = t.dataset.tab === tab;
    t.setAttribute('aria-selected', String(on));
    t.tabIndex = on ? 0 : -1;
    $(`#${t.getAttribute('aria-controls')}`).hidden = !on;
    if (on && focus) t.focus();
  }
  if (page.detail) loadTab(tab);
}

function tabKeys(e) {
  const list = $$('#tabs [role="tab"]').filter((t) => !t.hidden);
  const at = list.indexOf(document.activeElement);
  if (at < 0) return;
  let next = null;
  if (e.key === 'ArrowRight') next = (at + 1) % list.length;
  else if (e.key === 'ArrowLeft') next = (at - 1 + list.length) % list.length;
  else if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = list.length - 1;
  if (next === null) return;
  e.preventDefault();
  showTab(list[next].dataset.tab, true);
}

// ---- test sound ----
ctx.play = async (speaker) => {
  for (const s of $$('#speakers .speaker'))
    s.classList.toggle('played', speaker !== 'all' && Number(s.dataset.mask) === speaker);
  const r = await ctx.act('test sound', $('#play-all'), () => post('/api/play', { device: page.device, speaker }));
  if (!r) return;
  const target = speaker === 'all' ? 'all speakers' : `speaker 0x${speaker.toString(16)}`;
  const where = r.throughDefaultDevice ? ' — through the default device: this device has no waveOut device of its own' : '';
  if (r.played) {
    const sounding = r.played.channels.filter((c) => c.sounding).map((c) => c.channel);
    $('#play-result').textContent = `${target}: mask 0x${r.channelMask.toString(16)}, ${r.played.channels.length} channel(s) at ${r.played.sampleRate} Hz; sound on channel(s) ${sounding.join(', ') || 'none'}${where}`;
    drawWaveforms($('#waveforms'), r.played.channels, page.detail?.format?.channelMask || 0x3);
  } else {
    $('#play-result').textContent = `${target}: playing (mask 0x${r.channelMask.toString(16)})${where}`;
  }
};

// ---- listen ----
async function listen(on) {
  const r = await ctx.act(on ? 'listen' : 'stop listening', $('#listen-start'), () => post('/api/listen', { device: page.device, on }));
  if (r) { page.loaded.listen = r; tabs.updateListen(ctx, page.detail, page.state, r); }
}
async function takeover() {
  const d = page.detail?.device;
  if (!d) return;
  await ctx.act('takeover', $('#listen-start'), () => post('/api/sim/takeover', { endpointId: d.endpointId }));
  loadTab('listen', true);
}

// ---- ASIO ----
async function loadAsio() {
  const r = await attempt('ASIO drivers', () => get('/api/asio'));
  if (!r) return;
  if (!r.drivers.length) {
    $('#asio').replaceChildren(el('tr', {}, el('td', { class: 'muted', text: 'No ASIO driver is installed.' })));
    return;
  }
  $('#asio').replaceChildren(...r.drivers.map((d) => el('tr', {}, el('th', { scope: 'row', text: d.name }), el('td', { class: 'muted wrap', text: d.classId }),
    el('td', {}, el('button', { text: 'Open its panel', 'aria-label': `Open its panel: ${d.name}`, onclick: () => openAsio(d.classId) })))));
}
async function openAsio(classId) {
  const r = await attempt('ShowAsioPanel', () => post('/api/asio/open', { classId }));
  if (r) $('#asio-result').textContent = `ShowAsioPanel answered ${r.asioResult}${(r.messageBoxes || []).map((b) => ` · message "${b.caption}": ${b.text}`).join('')}`;
}

// ---- the simulated machine: a card of its own ----
function drawMachine(state) {
  const endpoints = [...state.devices.map((d) => ({ id: d.endpointId, label: `${d.friendlyName} (${d.name})`, state: d.stateName })),
    ...state.otherEndpoints.map((o) => ({ id: o.endpointId, label: 'an endpoint not in the lists', state: '' }))];
  $('#machine-summary').textContent = `The actions on the machine's ${endpoints.length} endpoints`;
  $('#other-list').replaceChildren(...state.otherEndpoints.map((o) => el('li', { class: 'wrap', text: o.endpointId })));
  if (!state.otherEndpoints.length) $('#other-list').replaceChildren(el('li', { class: 'muted', text: 'none' }));
  $('#machine').replaceChildren(...endpoints.map((e) => {
    const error = el('p', { class: 'field-error', role: 'status', hidden: true });
    const anchor = el('span', { id: `machine-${e.id.replace(/[^0-9a-z]/gi, '')}`, hidden: true });
    error.id = `${anchor.id}-error`;
    const act = (path, body, what) => ctx.act(what, anchor, () => post(path, { endpointId: e.id, ...body }));
    const roleId = `${anchor.id}-role`, peakId = `${anchor.id}-peak`;
    const role = el('select', { id: roleId }, ...ROLES.map((r) => el('option', { value: r, text: r })));
    const peak = el('input', { type: 'range', min: '0', max: '1', step: '0.05', value: '0', id: peakId });
    peak.onchange = () => act('/api/sim/peak', { peak: Number(peak.value) }, 'set peak');
    return el('div', { class: 'machine-row', 'data-endpoint': e.id },
      el('div', { class: 'machine-name' }, el('strong', { text: e.label }), e.state ? ` — ${e.state}` : '', el('div', { class: 'muted wrap', text: e.id })),
      el('div', { class: 'button-row' },
        el('button', { text: 'Unplug', 'data-action': 'unplug', 'aria-label': `Unplug ${e.label}`, onclick: () => act('/api/sim/unplug', {}, 'unplug') }),
        el('button', { text: 'Plug in', 'data-action': 'plug', 'aria-label': `Plug in ${e.label}`, onclick: () => act('/api/sim/plug', {}, 'plug') }),
        el('label', { for: roleId, class: 'sr-only', text: `role for ${e.label}` }), role,
        el('button', { text: 'Make default', 'aria-label': `Make default: ${e.label}`, onclick: () => act('/api/sim/default', { role: role.value }, 'default') }),
        el('label', { for: peakId, text: 'peak' }), peak),
      anchor, error);
  }));
}

// ---- live events ----
function openStream() {
  if (page.refused) return;
  page.stream?.close();
  page.stream = events(page.device, {
    open: () => { page.live = true; $('#stream-state').textContent = 'live'; $('#stream-state').className = 'badge live'; },
    error: () => { page.live = false; $('#stream-state').textContent = 'reconnecting…'; $('#stream-state').className = 'badge down'; },
    callback: (entry) => {
      log.add('callback', entry, entry.time);
      // A device's state or a default changed: the lists are built again. Building them
      // stores endpoint properties, whose own notifications only refresh the device shown.
      const { controlKind: kind, code } = entry.event;
      if (kind === 18 || (kind === 7 && LIST_EVENTS.has(code))) later('lists', 100, rebuildLists);
      else if (kind !== 8) later('device', 100, loadDevice);
    },
    call: (entry) => log.add('call', entry, entry.time),
    // The server compared the lists it read with the ones before: the devices that moved.
    moved: (entry) => log.resolve(entry.moved),
    read: (entry) => log.add('read', entry, entry.time),
    // A change any page made through the panel: this page shows it too.
    change: (entry) => {
      log.add('change', entry, entry.time);
      const verb = entry.verb;
      const target = entry.body?.device;
      if (verb === '/api/enable' || verb === '/api/default' || verb.startsWith('/api/sim/')) later('lists', 30, rebuildLists);
      else if (!target || target === page.device) {
        if (verb === '/api/feature' || verb === '/api/spectrum') later('features', 30, () => loadTab(page.tab, true));
        else if (verb === '/api/effect') tabs.updateEffect(ctx, entry.body.name, entry.body.value);
        later('device', 16, loadDevice);
      }
    },
    meter: (frame) => {
      if (frame.device !== page.device) return;
      tabs.meter(frame.peak);
      if (frame.spectrum) spectrum(frame.spectrum);
    },
  });
}

function spectrum(bars) {
  const node = $('#spectrum');
  if (node.children.length !== bars.length) node.replaceChildren(...bars.map(() => el('div')));
  bars.forEach((v, i) => { node.children[i].style.height = `${Math.min(Math.max(v, 0), 100)}%`; });
}

function drawer(open) {
  $('#events-drawer').hidden = !open;
  $('#events-toggle').setAttribute('aria-expanded', String(open));
  document.body.classList.toggle('drawer-open', open);
  if (open) { log.seen(); $('#events-close').focus(); } else $('#events-toggle').focus();
}

function wire() {
  for (const list of $$('.device-list')) list.addEventListener('keydown', listKeys);
  $('#device-select').onchange = () => select($('#device-select').value);
  $('#tabs').addEventListener('keydown', tabKeys);
  for (const t of $$('#tabs [role="tab"]')) t.onclick = () => showTab(t.dataset.tab);
  $('#play-all').onclick = () => ctx.play('all');
  $('#play-stop').onclick = () => ctx.act('stop', $('#play-all'), () => post('/api/stop'));
  $('#listen-start').onclick = () => listen(true);
  $('#listen-stop').onclick = () => listen(false);
  $('#listen-takeover').onclick = takeover;
  $('#any-command').addEventListener('toggle', () => { if ($('#any-command').open) tabs.buildAnyCommand(ctx); });
  $('#events-toggle').onclick = () => drawer($('#events-drawer').hidden);
  $('#events-close').onclick = () => drawer(false);
  $('#events-drawer').addEventListener('keydown', (e) => { if (e.key === 'Escape') drawer(false); });
  $('#log-calls').onchange = () => $('#log').classList.toggle('hide-calls', !$('#log-calls').checked);
  $('#log-reads').onchange = () => $('#log').classList.toggle('hide-reads', !$('#log-reads').checked);
  $('#log-callbacks').onchange = () => $('#log').classList.toggle('hide-callbacks', !$('#log-callbacks').checked);
  showTab('general');
  // On a narrow screen the machine's long list of actions starts folded.
  if (window.matchMedia('(max-width: 720px)').matches) $('#machine-details').open = false;
}

async function start() {
  wire();
  const [history] = await Promise.all([attempt('event log', () => get('/api/log')), loadState()]);
  for (const e of history?.entries || []) {
    if (e.kind === 'moved') log.resolve(e.entry.moved);
    else log.add(e.kind, e.entry, e.time);
  }
  if (!page.stream) openStream();
  loadAsio();
  // How long after navigation the page had its lists and the selected device's controls.
  document.body.dataset.readyMs = String(Math.round(performance.now()));
  document.body.dataset.ready = 'true';
}

start();
