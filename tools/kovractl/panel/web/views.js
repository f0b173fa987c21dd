// Small DOM helpers and the pictures of the page: labelled controls, the error beside a
// control, the speaker layout and the waveforms.
export const $ = (selector, root = document) => root.querySelector(selector);
export const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) if (child !== null && child !== undefined && child !== false) node.append(child);
  return node;
}

let serial = 0;
export const uid = (prefix) => `${prefix}-${++serial}`;

export function rows(table, pairs) {
  table.replaceChildren(...pairs.map(([k, v]) => el('tr', {}, el('th', { scope: 'row', text: k }), el('td', {}, v))));
}

// An on/off switch: a checkbox with the switch role, its label beside it.
export function toggle(label, checked, onchange, attributes = {}) {
  const id = attributes.id || uid('switch');
  const input = el('input', { type: 'checkbox', role: 'switch', ...attributes, id });
  input.checked = Boolean(checked);
  if (onchange) input.addEventListener('change', () => onchange(input.checked, input));
  return { input, node: el('span', { class: 'switch' }, input, el('label', { for: id, text: label })) };
}

// A switch with the place its refusals appear.
export function switchField(t) {
  t.input.setAttribute('aria-describedby', `${t.input.id}-error`);
  return el('div', { class: 'field' }, t.node, el('p', { class: 'field-error', id: `${t.input.id}-error`, role: 'status', hidden: true }));
}

// A labelled field: label, control, and the place its errors and reasons appear.
export function field(label, control, note) {
  const id = control.id || uid('field');
  control.id = id;
  const error = el('p', { class: 'field-error', id: `${id}-error`, role: 'status', hidden: true });
  const described = [];
  let noteNode = null;
  if (note) {
    noteNode = el('p', { class: 'field-note', id: `${id}-note`, text: note });
    described.push(noteNode.id);
  }
  described.push(error.id);
  control.setAttribute('aria-describedby', described.join(' '));
  return el('div', { class: 'field' }, el('label', { for: id, text: label }), control, noteNode, error);
}

// The refusal of a change shown where the control is: message and the API's hint; the
// control keeps what the user typed (aria-invalid) until they change it.
export function showError(control, error) {
  const place = control && document.getElementById(`${control.id}-error`);
  if (!place) return false;
  place.replaceChildren(el('strong', { text: error.message }), error.hint ? ` — ${error.hint}` : '');
  place.hidden = false;
  control.setAttribute('aria-invalid', 'true');
  const clear = () => clearError(control);
  control.addEventListener('input', clear, { once: true });
  return true;
}

export function clearError(control) {
  const place = control && document.getElementById(`${control.id}-error`);
  if (place) { place.hidden = true; place.replaceChildren(); }
  control?.removeAttribute('aria-invalid');
}

// A control holding what the user gave it: refused, or its request still on its way. The
// state the page reads meanwhile does not overwrite it.
export const inError = (control) => control?.getAttribute('aria-invalid') === 'true' || control?.dataset.pending === 'true';

// A control that cannot act on this device: disabled, and the reason said beside it.
export function disableWithReason(controls, reasonNode, reason) {
  for (const c of controls) c.disabled = Boolean(reason);
  reasonNode.hidden = !reason;
  reasonNode.textContent = reason || '';
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attributes = {}) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  return node;
}

// Where each speaker of a channel mask stands, seen from above, the listener in the middle.
export const SPEAKERS = [
  { bit: 0x1, name: 'FL', words: 'front left', x: 50, y: 40 },   { bit: 0x2, name: 'FR', words: 'front right', x: 170, y: 40 },
  { bit: 0x4, name: 'FC', words: 'front centre', x: 110, y: 25 },  { bit: 0x8, name: 'LFE', words: 'subwoofer', x: 140, y: 80 },
  { bit: 0x10, name: 'BL', words: 'back left', x: 55, y: 185 }, { bit: 0x20, name: 'BR', words: 'back right', x: 165, y: 185 },
  { bit: 0x40, name: 'FLC', words: 'front left of centre', x: 80, y: 30 }, { bit: 0x80, name: 'FRC', words: 'front right of centre', x: 140, y: 30 },
  { bit: 0x100, name: 'BC', words: 'back centre', x: 110, y: 200 }, { bit: 0x200, name: 'SL', words: 'side left', x: 20, y: 115 },
  { bit: 0x400, name: 'SR', words: 'side right', x: 200, y: 115 },
];

export const speakerWords = (mask) => SPEAKERS.filter((s) => mask & s.bit).map((s) => s.words);

// The speakers as buttons: a click, Enter or Space plays the tone on that speaker alone.
export function drawSpeakers(node, channelMask, onPick) {
  const mask = channelMask || 0x3;
  node.replaceChildren(svg('circle', { cx: 110, cy: 115, r: 12, class: 'listener' }));
  const head = svg('text', { x: 110, y: 115, 'aria-hidden': 'true' });
  head.textContent = 'you';
  node.append(head);
  for (const s of SPEAKERS) {
    if (!(mask & s.bit)) continue;
    const g = svg('g', { class: 'speaker', 'data-mask': String(s.bit), tabindex: '0', role: 'button',
      'aria-label': `${s.name}: play the test tone on the ${s.words} speaker` });
    g.append(svg('circle', { cx: s.x, cy: s.y, r: 15 }));
    const label = svg('text', { x: s.x, y: s.y, 'aria-hidden': 'true' });
    label.textContent = s.name;
    g.append(label);
    const pick = () => { if (g.getAttribute('aria-disabled') !== 'true') onPick(s.bit); };
    g.addEventListener('click', pick);
    g.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); pick(); }
    });
    node.append(g);
  }
}

// One row a channel: the first samples it carried (the wave's shape) over its level for the
// whole sound, green where it carried sound; named by the device's speaker positions.
export function drawWaveforms(node, channels, deviceMask) {
  const names = SPEAKERS.filter((s) => deviceMask & s.bit).map((s) => s.name);
  const line = (values, y) => values.map((v, x) => `${((x * 300) / Math.max(values.length - 1, 1)).toFixed(1)},${y(v).toFixed(1)}`).join(' ');
  node.replaceChildren(...channels.map((c, i) => {
    const picture = svg('svg', { viewBox: '0 0 600 36', preserveAspectRatio: 'none', 'aria-hidden': 'true' });
    const shape = svg('polyline', { points: line(c.start || [0, 0], (v) => 18 - v * 16) });
    const level = svg('polyline', { class: 'level', points: line(c.envelope || [0, 0], (v) => 34 - v * 30), transform: 'translate(300 0)' });
    picture.append(shape, level);
    return el('div', { class: `wave${c.sounding ? ' sounding' : ''}`, 'data-channel': String(c.channel) },
      el('span', { class: 'label', text: `ch ${c.channel}${names[i] ? ' ' + names[i] : ''}${c.sounding ? ' — sound' : ''}` }),
      picture);
  }));
}

// 0.0 to 1.0 as dB of full scale, "−∞" for silence.
export function peakDb(peak) {
  if (!(peak > 0)) return '−∞ dB';
  return `${(20 * Math.log10(peak)).toFixed(1)} dB`;
}
