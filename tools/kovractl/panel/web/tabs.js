// The selected device's tabs: General, Levels, Enhancements, Advanced, Listen, Test and
// Driver. Each is built once per device (so a refused value the user typed stays in its
// control) and brought up to date from the device's state document after every change.
import { get, post } from './api.js';
import { $, $$, el, field, toggle, switchField, rows, inError, disableWithReason, drawSpeakers, speakerWords, peakDb, SPEAKERS } from './views.js';

// The device information's keys in plain words.
const INFO_WORDS = [
  ['description', 'Description'], ['codec', 'Audio codec'], ['driverVersion', 'Driver version'],
  ['hardwareRevision', 'Hardware revision'], ['directX', 'DirectX version'], ['instanceId', 'Device instance'],
  ['extraInfo', 'Endpoint id'], ['symbolicLink', 'Device interface path'],
];

// Why a device cannot be changed now; null when it can.
export function inactiveReason(device) {
  if (device.stateName === 'disabled') return 'This device is disabled: enable it on the General tab to change it.';
  if (device.stateName === 'unplugged') return 'The jack is unplugged: plug it in to change this device.';
  if (device.stateName !== 'active') return `This device is ${device.stateName}: it cannot be changed now.`;
  return null;
}

// Sets a control's value from the state, unless the user is in it or it holds a refused value.
function show(control, value, property = 'value') {
  if (inError(control) || document.activeElement === control) return;
  control[property] = value;
}

function number(attributes) {
  return el('input', { type: 'number', inputmode: 'decimal', ...attributes });
}

// ---- General ----
export function buildGeneral(ctx, d) {
  const enable = toggle('Use this device', d.device.stateName !== 'disabled',
    (on, input) => ctx.act(on ? 'enable' : 'disable', input, () => post('/api/enable', { device: ctx.page.device, enabled: on })).then(ctx.rebuildLists),
    { id: 'enable' });
  const error = el('p', { class: 'field-error', id: 'enable-error', role: 'status', hidden: true });
  const reason = el('p', { class: 'reason', id: 'enable-reason', hidden: true });
  enable.input.setAttribute('aria-describedby', 'enable-reason enable-error');
  $('#enable-place').replaceChildren(enable.node, reason, error);
  for (const b of $$('#roles button'))
    b.onclick = () => ctx.act('default device', $('#roles'), () => post('/api/default', { device: ctx.page.device, role: b.dataset.role }))
      .then((r) => r && ctx.rebuildLists());
}

export function updateGeneral(ctx, d) {
  const dev = d.device;
  const roles = d.defaultRoles || [];
  rows($('#general-facts'), [
    ['Name', dev.friendlyName || dev.name],
    ['Kind', dev.flow === 'render' ? 'playback device' : 'recording device'],
    ['Jack', dev.typeName],
    ['State', dev.stateName],
    ['Default for', roles.length ? roles.join(', ') : 'no role'],
    ['Panel name', dev.name],
  ]);
  const enable = $('#enable');
  show(enable, dev.stateName !== 'disabled', 'checked');
  disableWithReason([enable], $('#enable-reason'), dev.stateName === 'unplugged'
    ? 'The jack is unplugged: the device stays enabled, and is used again once the jack is plugged in.' : null);
  for (const b of $$('#roles button')) {
    const on = roles.includes(b.dataset.role);
    b.setAttribute('aria-pressed', String(on));
    b.classList.toggle('on', on);
    b.setAttribute('aria-label', `${on ? 'default' : 'make default'} for ${b.dataset.role}`);
  }
  disableWithReason($$('#roles button'), $('#roles-reason'), dev.stateName !== 'active' ? `Only an active device can be a default device; this one is ${dev.stateName}.` : null);
  rows($('#info'), INFO_WORDS.filter(([k]) => d.info[k] !== undefined).map(([k, words]) => [words, el('span', { class: 'wrap', text: d.info[k] })]));
}

// ---- Levels ----
function levelControl(ctx, label, channel, d) {
  const range = d.range;
  const slider = el('input', { type: 'range', min: range.minDb ?? -96, max: range.maxDb ?? 0, step: range.stepDb || 0.5,
    'data-channel': String(channel), 'aria-label': `${label} level in dB` });
  const box = number({ step: range.stepDb || 0.5, 'data-channel-db': String(channel), class: 'db' });
  const setLevel = (db, control) => {
    const body = { device: ctx.page.device, db };
    if (channel !== 'master') body.channel = channel;
    return ctx.act(`${label} level`, control, () => post('/api/level', body)).then((r) => r && ctx.reloadDevice());
  };
  slider.addEventListener('change', () => { box.value = slider.value; setLevel(Number(slider.value), box); });
  box.addEventListener('change', () => setLevel(Number(box.value), box));
  const row = field(`${label} (dB)`, box, `from ${range.minDb} to ${range.maxDb} dB`);
  row.classList.add('level-row');
  row.insertBefore(slider, box);
  const scalar = el('output', { class: 'muted scalar', 'aria-label': `${label} level as a fraction` });
  row.insertBefore(scalar, box.nextSibling);
  return { row, slider, box, scalar, channel };
}

export function buildLevels(ctx, d) {
  ctx.levels = [levelControl(ctx, 'Master', 'master', d)];
  $('#master-place').replaceChildren(ctx.levels[0].row);
  ctx.levels[0].slider.id = 'master-level';
  ctx.levels[0].scalar.id = 'master-scalar';
  const positions = SPEAKERS.filter((s) => (d.format.channelMask ?? 0x3) & s.bit).map((s) => s.words);
  const channels = d.channels.map((c) => levelControl(ctx, `Channel ${c.channel}${positions[c.channel] ? ` (${positions[c.channel]})` : ''}`, c.channel, d));
  ctx.levels.push(...channels);
  $('#channels-heading').textContent = d.channels.length === 2 ? 'Balance (left and right)' : 'Channels';
  $('#channels').replaceChildren(...channels.map((c) => c.row));
  if (!channels.length) $('#channels').replaceChildren(el('p', { class: 'muted', text: 'This device has no channel levels.' }));
  const mute = toggle('Mute', d.muted === true, (on, input) => ctx.act('mute', input, () => post('/api/mute', { device: ctx.page.device, muted: on })).then(ctx.reloadDevice),
    { id: 'mute' });
  $('#mute-place').replaceChildren(mute.node, el('p', { class: 'field-error', id: 'mute-error', role: 'status', hidden: true }));
  mute.input.setAttribute('aria-describedby', 'mute-error');
  ctx.analog = d.analogPaths.map((p) => {
    const box = number({ step: '0.5', 'data-path': String(p.index), class: 'db' });
    box.addEventListener('change', () => ctx.act('analog level', box, () => post('/api/analog', { device: ctx.page.device, path: p.index, db: Number(box.value) })).then((r) => r && ctx.reloadDevice()));
    const muted = toggle(`mute ${p.name}`, p.muted === true, (on, input) => ctx.act('analog mute', input, () => post('/api/analog', { device: ctx.page.device, path: p.index, muted: on })).then(ctx.reloadDevice));
    const row = field(`${p.name} (dB)`, box);
    row.classList.add('analog-row');
    row.insertBefore(muted.node, row.lastChild);
    return { row, box, muted: muted.input, index: p.index };
  });
  $('#analog').replaceChildren(...ctx.analog.map((a) => a.row));
  if (!ctx.analog.length) $('#analog').replaceChildren(el('p', { class: 'muted', text: 'This device has no analog paths.' }));
}

export function updateLevels(ctx, d) {
  const levels = [d.master, ...d.channels];
  ctx.levels.forEach((c, i) => {
    const level = levels[i] || {};
    if (level.db !== undefined) {
      show(c.slider, level.db);
      show(c.box, level.db.toFixed(2));
    }
    c.scalar.textContent = level.scalar === undefined ? '' : `${Math.round(level.scalar * 100)} %`;
  });
  const mute = $('#mute');
  show(mute, d.muted === true, 'checked');
  for (const a of ctx.analog) {
    const p = d.analogPaths.find((x) => x.index === a.index) || {};
    if (p.db !== undefined) show(a.box, p.db);
    show(a.muted, p.muted === true, 'checked');
  }
  const reason = inactiveReason(d.device);
  const controls = [...ctx.levels.flatMap((c) => [c.slider, c.box]), mute, ...ctx.analog.flatMap((a) => [a.box, a.muted])];
  disableWithReason(controls, $('#levels-reason'), reason);
  if (d.muted === null) mute.disabled = true;
  $('#meter-note').textContent = `One peak for all ${d.meter.channels ?? '?'} channels of the endpoint's meter: the library offers no per-channel peak (GetChannelPeakMeter answers unsupported).`;
  meter(d.meter.peak);
}

export function meter(peak) {
  if (peak === undefined) return;
  const p = Math.min(Math.max(peak, 0), 1);
  // The bar follows dB from −60 to 0, as the sound panel's meter does.
  const fill = p > 0 ? Math.max(0, 1 + Math.log10(p) / 3) : 0;
  $('#meter-bar').style.width = `${Math.round(fill * 100)}%`;
  $('#meter').setAttribute('aria-valuenow', p.toFixed(3));
  $('#meter').setAttribute('aria-valuetext', peakDb(p));
  $('#meter-value').textContent = peakDb(p);
}

// ---- Enhancements ----
const CATEGORY_WORDS = { Mfx: 'Mode effects (Mfx)', Sfx: 'Stream effects (Sfx)', Efx: 'Endpoint effects (Efx)' };
const isSwitch = (name) => /(^|_)(enable|switch)(_|$)/i.test(name) || /^enable/i.test(name);

// The property set's name: the distinct first words of its parameters ("EQ", "BM · SpeakerDelay").
function setTitle(group) {
  const words = [];
  for (const p of group.parameters) {
    const w = p.name.replace(/^enable_/i, '').split('_')[0];
    if (!words.includes(w)) words.push(w);
  }
  return words.slice(0, 4).join(' · ') + (words.length > 4 ? ' …' : '');
}

// By store first (the effect object that serves them), then by property set.
export function buildEffects(ctx, doc) {
  const byCategory = new Map();
  for (const g of doc.groups) {
    for (const p of g.parameters) {
      if (!byCategory.has(p.category)) byCategory.set(p.category, new Map());
      const sets = byCategory.get(p.category);
      if (!sets.has(g.format)) sets.set(g.format, []);
      sets.get(g.format).push(p);
    }
  }
  ctx.effects = new Map();
  const sections = [];
  for (const category of ['Mfx', 'Sfx', 'Efx'].filter((c) => byCategory.has(c))) {
    const sets = [...byCategory.get(category)];
    const total = sets.reduce((n, [, list]) => n + list.length, 0);
    sections.push(el('h3', { text: `${CATEGORY_WORDS[category]} — ${total} parameters` }));
    for (const [format, parameters] of sets) {
      const items = parameters.map((p) => effectControl(ctx, p, category, format));
      sections.push(el('details', { class: 'effect-set', 'data-format': format, 'data-category': category },
        el('summary', {}, setTitle({ parameters }), el('span', { class: 'muted', text: ` (${parameters.length}) ${format}` })),
        el('div', { class: 'effect-grid' }, ...items)));
    }
  }
  $('#effects').replaceChildren(...sections);
}

function effectControl(ctx, p, category, format) {
  const meaning = `u32, from 0 to 4294967295 · ${category} store${p.persisted ? ', also kept in FxProperties' : ''} · key ${format},${p.propertyId}`;
  const send = (value, control) => ctx.act(p.name, control, () => post('/api/effect', { device: ctx.page.device, name: p.name, value }))
    .then((r) => { if (r && r.value !== undefined) ctx.effectValue(p.name, r.value); });
  let control;
  if (isSwitch(p.name)) {
    const t = toggle(p.name, p.value === 1, (on, input) => send(on ? 1 : 0, input), { 'data-effect': p.name });
    control = t.input;
    const node = el('div', { class: 'field effect' }, t.node, el('p', { class: 'field-note', id: `${t.input.id}-note`, text: meaning }),
      el('p', { class: 'field-error', id: `${t.input.id}-error`, role: 'status', hidden: true }));
    t.input.setAttribute('aria-describedby', `${t.input.id}-note ${t.input.id}-error`);
    ctx.effects.set(p.name, { control, kind: 'switch' });
    if (p.value === undefined) { control.disabled = true; node.append(el('p', { class: 'reason', text: `not readable: ${p.codeName}` })); }
    return node;
  }
  control = number({ min: 0, max: 4294967295, step: 1, 'data-effect': p.name, value: p.value ?? '' });
  control.addEventListener('change', () => send(Number(control.value), control));
  ctx.effects.set(p.name, { control, kind: 'number' });
  const node = field(p.name, control, meaning);
  node.classList.add('effect');
  if (p.value === undefined) node.append(el('p', { class: 'reason', text: `not readable: ${p.codeName}` }));
  return node;
}

export function updateEffect(ctx, name, value) {
  const e = ctx.effects?.get(name);
  if (!e) return;
  if (e.kind === 'switch') show(e.control, value === 1, 'checked');
  else show(e.control, String(value));
}

// ---- Advanced ----
// The switches that change the device format: surround 7.1 and DTS interactive.
const FORMAT_SWITCHES = [
  ['SoraiSurround71Control', 'Surround 7.1 through the device format'],
  ['DTSInteractiveControl', 'DTS interactive on the digital output'],
];

function formatSwitches(ctx, d, features) {
  const place = $('#format-switches-place');
  if (!features) return;
  if (place.dataset.device !== ctx.page.device) {
    place.dataset.device = ctx.page.device;
    const parts = [];
    for (const [command, words] of FORMAT_SWITCHES) {
      const v = features.values.find((x) => x.command === command);
      if (!v) continue;
      const t = toggle(`${words} — ${command}`, v.value === '1', (on, input) =>
        ctx.act(words, input, () => post('/api/feature', { device: ctx.page.device, command, value: on ? 1 : 0 }))
          .then((r) => r && (ctx.reloadFeatures(), ctx.reloadDevice())), { 'data-feature': command });
      parts.push(switchField(t));
    }
    if (!parts.length) parts.push(el('p', { class: 'muted', text: 'This device offers no format switch (surround 7.1 needs a type 7 or 1 jack, DTS interactive a digital output).' }));
    place.replaceChildren(...parts);
  }
  for (const [command] of FORMAT_SWITCHES) {
    const v = features.values.find((x) => x.command === command);
    const control = place.querySelector(`[data-feature="${command}"]`);
    if (v && control) show(control, v.value === '1', 'checked');
  }
  for (const c of place.querySelectorAll('input')) c.disabled = Boolean(inactiveReason(d.device));
}

export function updateAdvanced(ctx, d, formats, features) {
  formatSwitches(ctx, d, features);
  const f = d.format;
  const bits = f.validBits ?? f.containerBits;
  $('#format-now').textContent = f.sampleRate
    ? `${bits}-bit, ${f.sampleRate} Hz (${f.channels} channels${f.containerBits !== bits ? `, in ${f.containerBits}-bit containers` : ''})`
    : 'The device format cannot be read.';
  $('#format-speakers').textContent = f.channelMask !== undefined
    ? `${speakerWords(f.channelMask).join(', ') || 'no speaker positions'} (mask 0x${f.channelMask.toString(16)})` : 'unknown';
  if (!formats) return;
  let select = $('#format-choice');
  if (!select || select.dataset.device !== ctx.page.device) {
    select = el('select', { id: 'format-choice', 'data-device': ctx.page.device });
    const apply = el('button', { id: 'format-set', text: 'Apply format' });
    apply.onclick = () => {
      const choice = JSON.parse(select.value || 'null');
      if (choice) ctx.act('format', select, () => post('/api/format', { device: ctx.page.device, ...choice })).then((r) => r && ctx.reloadDevice());
    };
    const row = field('Sample rate and bit depth, as the device accepts them in exclusive mode', select);
    row.append(apply);
    $('#format-place').replaceChildren(row);
  }
  const current = (x) => x.sampleRate === f.sampleRate && x.bits === bits && x.channels === f.channels;
  const list = formats.supportedFormats.slice();
  if (f.sampleRate && !list.some(current)) list.unshift({ sampleRate: f.sampleRate, bits, channels: f.channels, notListed: true });
  if (!inError(select)) {
    select.replaceChildren(...list.map((x) => el('option', {
      value: JSON.stringify({ sampleRate: x.sampleRate, bits: x.bits, channels: x.channels }),
      text: `${x.bits}-bit, ${x.sampleRate} Hz, ${x.channels} ch${current(x) ? ' (current)' : ''}`,
      selected: current(x),
    })));
  }
  const reason = inactiveReason(d.device);
  disableWithReason([select, $('#format-set')], ensureReason('#format-place', 'format-reason'), reason);
  const switches = [
    ['Bit depth (DevBitDepthControl)', `${f.validBits ?? '?'} bits`],
    ['Sample rate (DevSampleRateControl)', `${f.sampleRate ?? '?'} Hz`],
    ['Channels (DevChannelNumControl)', `${f.channels ?? '?'}`],
    ['Channel mask (DevChanMaskControl)', f.channelMask === undefined ? '?' : `0x${f.channelMask.toString(16)}`],
  ];
  $('#format-values').replaceChildren(el('table', { class: 'facts' }, ...switches.map(([k, v]) => el('tr', {}, el('th', { scope: 'row', text: k }), el('td', { text: v })))));
}

function ensureReason(placeSelector, id) {
  let node = document.getElementById(id);
  if (!node) {
    node = el('p', { class: 'reason', id, hidden: true });
    $(placeSelector).prepend(node);
  }
  return node;
}

// ---- Listen ----
export function updateListen(ctx, d, state, listen) {
  const dev = d.device;
  const through = state?.devices.find((x) => x.flow === 'render' && (x.defaultRoles || []).includes('console'));
  const watched = listen && state?.devices.find((x) => x.name === listen.monitoredRender);
  $('#listen-through').textContent = `Plays through: ${through ? `${through.friendlyName} (${through.name}), the default playback device` : 'the default playback device'}.` +
    (watched ? ` The library keeps its session monitor on ${watched.friendlyName} (${watched.name}), the playback device last made default through it.` : '');
  let reason = null;
  if (!dev.listenSource) reason = `${dev.friendlyName || dev.name} is not a listen source: the library hears only microphone, line and analog inputs (this one is "${dev.typeName}").`;
  else reason = inactiveReason(dev);
  disableWithReason([$('#listen-start'), $('#listen-stop'), $('#listen-takeover')], $('#listen-reason'), reason);
  if (listen) {
    const parts = [listen.listening ? 'Listening.' : 'Not listening.'];
    if (listen.sessions) parts.push(`${listen.sessions.open} listen session(s) open, ${listen.sessions.running} running.`);
    if (listen.captureMonitor) parts.push(`Capture monitor: ${listen.captureMonitor.initialisedClients} initialised client(s), ${listen.captureMonitor.initialisations} initialisation(s).`);
    $('#listen-state').textContent = parts.join(' ');
  }
}

// ---- Test ----
export function updateTest(ctx, d) {
  const dev = d.device;
  const layout = `${dev.name}/${d.format.channelMask}`;
  if (ctx.layout !== layout) {
    ctx.layout = layout;
    drawSpeakers($('#speakers'), d.format.channelMask, ctx.play);
    $('#play-result').textContent = '';
    $('#waveforms').replaceChildren();
  }
  const reason = dev.ownWaveOut ? null
    : `This device is ${dev.stateName} and has no waveOut device of its own: a test sound would go to the default device instead.`;
  disableWithReason([$('#play-all'), $('#play-stop')], $('#test-reason'), reason);
  for (const s of $$('#speakers .speaker')) {
    if (reason) s.setAttribute('aria-disabled', 'true');
    else s.removeAttribute('aria-disabled');
  }
}

// ---- Driver ----
// The feature bits whose meaning is known, with the switches they announce.
const ANNOUNCED = [
  { word: 0, bit: 5, commands: ['SoraiSurround71Control', 'IsSupportSoraiSurround71'] },
  { word: 0, bit: 6, commands: ['SoraiSurround71Control', 'DTSInteractiveControl', 'IsSupportDTSInteractive'] },
];
const JACK_FUNCTIONS = ['line in', 'microphone', 'line out', 'headphones', 'speaker (rear surround)'];
const PLUG_TYPES = ['other plug', '3.5 mm jack', 'quarter-inch jack'];
// Switches whose values are 0 and 1 only.
const isBinary = (v) => v.range && !v.range.real && v.range.low === 0 && v.range.high === 1;

export function updateDriver(ctx, f) {
  $('#feature-words').textContent = f.featureWords.length ? `Feature words: ${f.featureWords.join(', ')}` : 'The driver reports no feature words.';
  const known = [], rest = [];
  for (const b of f.features) {
    const a = ANNOUNCED.find((x) => x.word === b.word && x.bit === b.bit);
    (a ? known : rest).push({ ...b, commands: a?.commands });
  }
  $('#feature-bits').replaceChildren(...known.map((b) => el('li', {}, el('strong', { text: b.name }),
    ` (word ${b.word} bit ${b.bit}) announces `, ...b.commands.flatMap((c, i) => [i ? ', ' : '', el('code', { text: c })]))));
  if (!known.length) $('#feature-bits').replaceChildren(el('li', { class: 'muted', text: 'No bit of a known meaning is set.' }));
  $('#feature-rest-summary').textContent = `${rest.length} other bit(s) set, of meanings only the driver knows`;
  $('#feature-rest-list').replaceChildren(...rest.map((b) => el('li', { text: `word ${b.word} bit ${b.bit}` })));

  const values = f.values;
  const find = (command, selector) => values.find((v) => v.command === command && (selector === undefined || v.selector === selector));
  const send = (what, control, body) => ctx.act(what, control, () => post('/api/feature', { device: ctx.page.device, ...body })).then((r) => r && ctx.reloadFeatures());
  const built = ctx.driverBuilt === ctx.page.device;
  if (!built) {
    ctx.driverBuilt = ctx.page.device;
    const skip = new Set(['RetaskingControl', 'SpeakerShifterControl', 'SpectrumControl', 'MicPositionControl', 'DTSAPO4_Enable',
      'SoraiSurround71Control', 'DTSInteractiveControl',
      'DTSAPO4_OpModeControl', 'DTSAPO4_GetOpModeList', 'VirtualSurroundEffectControl']);
    const items = values.filter((v) => !skip.has(v.command)).map((v) => featureControl(v, send));
    $('#features').replaceChildren(...items);
    if (!items.length) $('#features').replaceChildren(el('p', { class: 'muted', text: 'The driver offers no switches on this device.' }));
    buildRetasking(find, send);
    buildShifter(find('SpeakerShifterControl'), send);
    const spectrum = toggle('Spectrum analyser on', f.spectrum?.on, (on, input) =>
      ctx.act('spectrum', input, () => post('/api/spectrum', { device: ctx.page.device, on })).then(ctx.reloadFeatures), { id: 'spectrum-on' });
    const analyser = find('SpectrumControl');
    $('#spectrum-place').replaceChildren(spectrum.node,
      el('p', { class: 'field-note', id: 'spectrum-on-note', text: analyser ? `The switch shows what the panel last set; the driver's first data word reads ${analyser.value}.` : '' }),
      el('p', { class: 'field-error', id: 'spectrum-on-error', role: 'status', hidden: true }),
      el('p', { class: 'reason', hidden: Boolean(analyser), text: 'This device has no spectrum analyser.' }));
    spectrum.input.setAttribute('aria-describedby', 'spectrum-on-note spectrum-on-error');
    spectrum.input.disabled = !analyser;
  }
  for (const v of values) {
    const control = document.querySelector(`[data-feature="${v.command}${v.selector === undefined ? '' : `:${v.selector}`}"]`);
    if (!control) continue;
    if (control.type === 'checkbox') show(control, v.value === '1', 'checked');
    else if (control.tagName === 'SELECT' || control.type === 'number') show(control, control.dataset.numeric ? String(Number(v.value)) : v.value);
    else control.textContent = readWords(v);
  }
  show($('#spectrum-on'), f.spectrum?.on === true, 'checked');
  buildEnhancementsDriver(ctx, find, send);
}

// A read-only value in words: the "Is..." questions answer yes or no.
const readWords = (v) => (/^Is/.test(v.command) && (v.value === '0' || v.value === '1') ? (v.value === '1' ? 'yes' : 'no') : v.value);

function featureControl(v, send) {
  const key = `${v.command}${v.selector === undefined ? '' : `:${v.selector}`}`;
  const label = `${v.meaning} — ${v.command}`;
  if (!v.settable) {
    return el('div', { class: 'field' }, el('span', { class: 'label', text: label }), el('output', { 'data-feature': key, text: readWords(v) }));
  }
  // A switch with a single value is an action: setting it is all it does.
  if (v.range.low === v.range.high) {
    const button = el('button', { 'data-feature-action': key, text: `${v.meaning[0].toUpperCase()}${v.meaning.slice(1)}`, id: `action-${key.replace(/[^A-Za-z0-9]/g, '-')}` });
    button.onclick = () => send(v.command, button, { command: v.command, value: v.range.low });
    return el('div', { class: 'field' }, button, el('p', { class: 'field-note', text: `${v.command}: sets ${v.range.low}` }),
      el('p', { class: 'field-error', id: `${button.id}-error`, role: 'status', hidden: true }));
  }
  if (isBinary(v)) {
    const t = toggle(label, v.value === '1', (on, input) => send(v.command, input, { command: v.command, value: on ? 1 : 0 }), { 'data-feature': key });
    return switchField(t);
  }
  const box = number({ step: v.range.real ? '0.5' : '1', min: v.range.low, max: v.range.high, 'data-feature': key, 'data-numeric': '1', value: Number(v.value) });
  box.addEventListener('change', () => send(v.command, box, { command: v.command, value: Number(box.value) }));
  return field(label, box, `from ${v.range.low} to ${v.range.high}${/dB/.test(v.meaning) ? ' dB' : ''}`);
}

function buildRetasking(find, send) {
  const jack = find('RetaskingControl', 1), fn = find('RetaskingControl', 2), count = find('RetaskingControl', 3), plug = find('RetaskingControl', 4);
  const parts = [];
  if (jack) {
    const box = number({ min: 0, step: 1, 'data-feature': 'RetaskingControl:1', 'data-numeric': '1', value: Number(jack.value) });
    box.addEventListener('change', () => send('retasking: jack', box, { command: 'RetaskingControl', selector: 1, value: Number(box.value) }));
    parts.push(field('Jack to retask (its connector number)', box, 'RetaskingControl property 1'));
  }
  if (fn) {
    const select = el('select', { 'data-feature': 'RetaskingControl:2', 'data-numeric': '1' },
      ...JACK_FUNCTIONS.map((w, i) => el('option', { value: String(i), text: w, selected: Number(fn.value) === i })));
    select.addEventListener('change', () => send('retasking: function', select, { command: 'RetaskingControl', selector: 2, value: Number(select.value) }));
    parts.push(field('The jack works as', select, 'RetaskingControl property 2'));
  }
  const facts = [];
  if (count) facts.push(['Retaskable jacks', count.value]);
  if (plug) facts.push(['Plug type', PLUG_TYPES[Number(plug.value)] || `type ${plug.value}`]);
  const mic = find('MicPositionControl');
  if (mic) {
    const box = number({ min: 0, max: 65535, step: 1, 'data-feature': 'MicPositionControl', 'data-numeric': '1', value: Number(mic.value) });
    box.addEventListener('change', () => send('mic position', box, { command: 'MicPositionControl', value: Number(box.value) }));
    parts.push(field('Microphone position', box, 'MicPositionControl, from 0 to 65535'));
  }
  const table = el('table', { class: 'facts' }, ...facts.map(([k, v]) => el('tr', {}, el('th', { scope: 'row', text: k }), el('td', { text: v }))));
  $('#retasking').replaceChildren(...parts, table);
  if (!parts.length && !facts.length) $('#retasking').replaceChildren(el('p', { class: 'muted', text: 'The driver offers no retasking on this device.' }));
}

function buildShifter(shifter, send) {
  if (!shifter) {
    $('#shifter').replaceChildren(el('p', { class: 'muted', text: 'This device has no speaker shifter.' }));
    return;
  }
  const boxes = shifter.words.map((w, i) => {
    const b = number({ min: 0, max: 4294967295, step: 1, value: w, 'aria-label': `speaker shifter value ${i + 1}`, class: 'small' });
    return b;
  });
  const apply = el('button', { id: 'shifter-set', text: 'Send the 17 values' });
  const error = el('p', { class: 'field-error', id: 'shifter-set-error', role: 'status', hidden: true });
  apply.onclick = () => send('speaker shifter', apply, { command: 'SpeakerShifterControl', value: boxes.map((b) => Number(b.value)) });
  $('#shifter').replaceChildren(el('div', { class: 'shifter-grid' }, ...boxes), apply, error);
}

// The DTS APO4 effect and mode and the virtual surround on the Enhancements tab: they come
// with the driver's features.
function buildEnhancementsDriver(ctx, find, send) {
  const place = $('#apo');
  const enable = find('DTSAPO4_Enable'), mode = find('DTSAPO4_OpModeControl'), list = find('DTSAPO4_GetOpModeList'), surround = find('VirtualSurroundEffectControl');
  if (place.dataset.device !== ctx.page.device) {
    place.dataset.device = ctx.page.device;
    const parts = [el('h3', { text: 'DTS APO4 and virtual surround' })];
    if (enable) {
      const t = toggle('DTS APO4 effect — DTSAPO4_Enable', enable.value === '1', (on, input) => send('DTS APO4', input, { command: 'DTSAPO4_Enable', value: on ? 1 : 0 }), { 'data-feature': 'DTSAPO4_Enable' });
      parts.push(switchField(t));
    }
    if (mode && list) {
      const select = el('select', { 'data-feature': 'DTSAPO4_OpModeControl' },
        ...list.value.split(',').filter(Boolean).map((m) => el('option', { value: m, text: m, selected: m === mode.value })));
      select.addEventListener('change', () => send('DTS APO4 mode', select, { command: 'DTSAPO4_OpModeControl', value: select.value }));
      parts.push(field('DTS APO4 mode — DTSAPO4_OpModeControl', select, `the modes the effect offers: ${list.value.split(',').join(', ')}`));
    }
    if (surround) {
      const t = toggle('Virtual surround — VirtualSurroundEffectControl', surround.value === '1',
        (on, input) => send('virtual surround', input, { command: 'VirtualSurroundEffectControl', value: on ? 1 : 0 }), { 'data-feature': 'VirtualSurroundEffectControl' });
      parts.push(switchField(t));
    }
    if (parts.length === 1) parts.push(el('p', { class: 'muted', text: 'This device has neither the DTS APO4 effect nor virtual surround.' }));
    place.replaceChildren(...parts);
  }
}


// ---- any command ----
// Every command of the reference the device serves, by name: its summary, a get, and a set
// with the value it reads. Loaded when first unfolded (one request).
export async function buildAnyCommand(ctx) {
  const place = $('#any-command-place');
  if (place.dataset.device === ctx.page.device) return;
  place.dataset.device = ctx.page.device;
  const r = await ctx.act('commands', null, () => get('/api/commands', { device: ctx.page.device }));
  if (!r) return;
  const select = el('select', { id: 'any-name' }, ...r.commands.map((c) => el('option', { value: c.name, text: c.name })));
  const summary = el('p', { class: 'field-note', id: 'any-summary' });
  const selector = number({ id: 'any-selector', min: 0, step: 1, value: 0 });
  const value = el('input', { id: 'any-value', type: 'text', inputmode: 'decimal', autocomplete: 'off' });
  const read = el('button', { id: 'any-get', text: 'Get' });
  const write = el('button', { id: 'any-set', text: 'Set' });
  const answer = el('output', { id: 'any-answer', for: 'any-name' });
  const selectorField = field('Selector (the argument\'s 32-bit value)', selector);
  const valueField = field('Value to set', value);
  const shown = () => r.commands.find((c) => c.name === select.value);
  const refresh = () => {
    const c = shown();
    summary.textContent = `${c.summary} (${[c.get && 'get', c.set && `set: ${c.setValue}`].filter(Boolean).join(', ')})`;
    selectorField.hidden = !c.selector;
    valueField.hidden = !(c.set && ['u32', 'u16', 'float', 'text'].includes(c.setValue));
    read.disabled = !c.get;
    write.disabled = !c.set;
  };
  select.addEventListener('change', refresh);
  const body = (set) => {
    const c = shown();
    const b = { device: ctx.page.device, name: c.name };
    if (set) b.set = true;
    if (c.selector) b.selector = Number(selector.value);
    if (set && !valueField.hidden) b.value = c.setValue === 'text' ? value.value : Number(value.value);
    return b;
  };
  read.onclick = async () => {
    const a = await ctx.act(select.value, select, () => post('/api/property', body(false)));
    if (a) answer.textContent = a.words ? `[${a.words.join(', ')}]` : `"${a.value}"`;
  };
  write.onclick = async () => {
    const a = await ctx.act(select.value, valueField.hidden ? select : value, () => post('/api/property', body(true)));
    if (a) answer.textContent = 'set';
  };
  place.replaceChildren(field('Command', select), summary, selectorField, valueField,
    el('div', { class: 'button-row' }, read, write, el('span', {}, 'answer: ', answer)));
  refresh();
}
