// Small DOM helpers and the pictures of the page: the speaker layout and the waveforms.
export const $ = (selector) => document.querySelector(selector);

export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) if (child !== null && child !== undefined) node.append(child);
  return node;
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attributes = {}) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  return node;
}

export function rows(table, pairs) {
  table.replaceChildren(...pairs.map(([k, v]) => el('tr', {}, el('th', { text: k }), el('td', {}, v))));
}

// Where each speaker of a channel mask stands, seen from above, the listener in the middle.
export const SPEAKERS = [
  { bit: 0x1, name: 'FL', x: 50, y: 40 },   { bit: 0x2, name: 'FR', x: 170, y: 40 },
  { bit: 0x4, name: 'FC', x: 110, y: 25 },  { bit: 0x8, name: 'LFE', x: 140, y: 80 },
  { bit: 0x10, name: 'BL', x: 55, y: 185 }, { bit: 0x20, name: 'BR', x: 165, y: 185 },
  { bit: 0x40, name: 'FLC', x: 80, y: 30 }, { bit: 0x80, name: 'FRC', x: 140, y: 30 },
  { bit: 0x100, name: 'BC', x: 110, y: 200 }, { bit: 0x200, name: 'SL', x: 20, y: 115 },
  { bit: 0x400, name: 'SR', x: 200, y: 115 },
];

export function drawSpeakers(node, channelMask, onPick) {
  const mask = channelMask || 0x3;
  node.replaceChildren(svg('circle', { cx: 110, cy: 115, r: 12, fill: '#cbd5e1' }));
  const head = svg('text', { x: 110, y: 115 });
  head.textContent = 'you';
  node.append(head);
  for (const s of SPEAKERS) {
    if (!(mask & s.bit)) continue;
    const g = svg('g', { class: 'speaker', 'data-mask': String(s.bit), tabindex: '0', role: 'button' });
    g.append(svg('circle', { cx: s.x, cy: s.y, r: 15 }));
    const label = svg('text', { x: s.x, y: s.y });
    label.textContent = s.name;
    g.append(label);
    g.addEventListener('click', () => onPick(s.bit));
    node.append(g);
  }
}

// One row a channel: the first samples it carried (the wave's shape) over its level for the
// whole sound, green where it carried sound; named by the device's speaker positions.
export function drawWaveforms(node, channels, deviceMask) {
  const names = SPEAKERS.filter((s) => deviceMask & s.bit).map((s) => s.name);
  const line = (values, y) => values.map((v, x) => `${((x * 300) / Math.max(values.length - 1, 1)).toFixed(1)},${y(v).toFixed(1)}`).join(' ');
  node.replaceChildren(...channels.map((c, i) => {
    const picture = svg('svg', { viewBox: '0 0 600 36', preserveAspectRatio: 'none' });
    const shape = svg('polyline', { points: line(c.start || [0, 0], (v) => 18 - v * 16) });
    const level = svg('polyline', { class: 'level', points: line(c.envelope || [0, 0], (v) => 34 - v * 30), transform: 'translate(300 0)' });
    picture.append(shape, level);
    return el('div', { class: `wave${c.sounding ? ' sounding' : ''}`, 'data-channel': String(c.channel) },
      el('span', { class: 'label', text: `ch ${c.channel}${names[i] ? ' ' + names[i] : ''}${c.sounding ? ' ♪' : ''}` }),
      picture);
  }));
}
