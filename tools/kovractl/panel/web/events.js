// The events drawer: every export call, read, host callback and change, newest first, each
// with its time and the device it concerns in words; a line that repeats the one before
// of its kind (a flood of "endpoint property changed") is folded into one counted line.
import { $, el } from './views.js';

const ANY_DEVICE = 4294967295;
// The test sound's callback always says render device 0, whichever device played.
const KIND_TEST_SOUND = 8;
// A system event's code for a device's new state (DEVICE_STATE_*), as the lists word it.
const STATE_OF_EVENT = { 1: 'active', 2: 'disabled', 4: 'not present', 8: 'unplugged' };
const KEEP = 1000;

export class EventLog {
  // `deviceName(flow, id)` names a listed device ("render:1 Headphones").
  // `endpointName(id)` names the listed device of an endpoint id, or null.
  constructor(list, counter, deviceName, endpointName) {
    this.list = list;
    this.counter = counter;
    this.deviceName = deviceName;
    this.endpointName = endpointName;
    this.recent = null;       // the last change of the lists: {changed, at}
    this.newest = new Map();  // kind -> {key, line, count}
    this.unresolved = [];     // lines of "any device" callbacks waiting for the next lists
    this.unseen = 0;
  }

  describe(kind, entry) {
    if (kind === 'callback') {
      const e = entry.event;
      if (e.controlKind === KIND_TEST_SOUND) return `${e.controlKindName}: ${e.codeName}`;
      const who = e.deviceId === ANY_DEVICE ? `${e.flow} device` : this.deviceName(e.flow, e.deviceId);
      return `${e.controlKindName}: ${e.codeName} — ${who}`;
    }
    if (kind === 'change') {
      const b = entry.body || {};
      const target = b.device || (b.endpointId && (this.endpointName(b.endpointId) || b.endpointId)) || '';
      const values = Object.entries(b).filter(([k]) => k !== 'device' && k !== 'endpointId')
        .map(([k, v]) => `${k} ${typeof v === 'object' ? JSON.stringify(v) : v}`).join(', ');
      return `changed ${entry.verb.replace('/api/', '')} ${target}${values ? ` (${values})` : ''}`;
    }
    if (kind === 'panel') return entry.text;
    const command = entry.command ? ` ${entry.command}` : '';
    const code = entry.code === undefined ? '' : ` = 0x${(entry.code >>> 0).toString(16).padStart(8, '0')}`;
    return `${entry.call}${command}${code} ${entry.codeName}`;
  }

  add(kind, entry, at = Date.now()) {
    const text = this.describe(kind, entry);
    const failed = (kind === 'panel' && entry.failed) || (kind !== 'callback' && kind !== 'change' && entry.ok === false);
    const time = new Date(at).toLocaleTimeString([], { hour12: false }) + `.${String(at % 1000).padStart(3, '0')}`;
    const last = this.newest.get(kind);
    if (last && last.key === text && last.line.isConnected) {
      last.count += 1;
      $('.count', last.line).textContent = `×${last.count}`;
      $('time', last.line).textContent = time;
      return last.line;
    }
    const line = el('li', { class: `${kind === 'panel' ? 'call' : kind}${failed ? ' failed' : ''}` },
      el('time', { text: time }), ' ', el('span', { class: 'text', text }), ' ', el('span', { class: 'count' }));
    this.list.prepend(line);
    this.newest.set(kind, { key: text, line, count: 1 });
    while (this.list.children.length > KEEP) this.list.lastChild.remove();
    if (kind === 'callback' && entry.event.deviceId === ANY_DEVICE) {
      // The lists may have been built again before the callback came, or may be after.
      if (!(this.recent && Date.now() - this.recent.at < 2000 && this.name(line, entry, this.recent))) this.unresolved.push({ line, entry });
    }
    if (kind !== 'read') this.bump();
    return line;
  }

  bump() {
    if (!this.list.closest('[hidden]')) return;
    this.unseen += 1;
    this.counter.textContent = String(this.unseen);
  }

  seen() {
    this.unseen = 0;
    this.counter.textContent = '';
  }

  // What moved between two reads of the lists, as the server found by comparing them: the
  // devices whose state changed are the ones the "any device" callbacks meant.
  resolve(moved) {
    const changed = (moved || []).filter((m) => m.kind === 'state');
    if (!changed.length) return;
    this.recent = { changed, at: Date.now() };
    this.unresolved = this.unresolved.filter(({ line, entry }) => !this.name(line, entry, this.recent));
  }

  name(line, entry, { changed }) {
    // A system event names no data flow either ("any"): every changed device is a candidate.
    const { flow, code } = entry.event;
    const state = STATE_OF_EVENT[code];
    if (!state) return false;
    const mine = changed.filter((m) => (m.device.flow === flow || (flow !== 'render' && flow !== 'capture')) && m.to === state);
    if (!mine.length) return false;
    $('.text', line).textContent = `${entry.event.controlKindName}: ${entry.event.codeName} — ` +
      mine.map((m) => `${m.device.name} ${m.device.friendlyName} (${m.from} → ${m.to})`).join('; ');
    return true;
  }
}
