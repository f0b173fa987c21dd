// The panel's API client: every request carries the run's token, taken from the page's URL.
const token = new URLSearchParams(location.search).get('token') || '';

export class ApiError extends Error {
  constructor(status, document) {
    super(document?.error?.message || `HTTP ${status}`);
    this.status = status;
    this.document = document;
  }
}

async function request(method, path, body) {
  const init = { method, headers: { 'X-Kovra-Token': token } };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  const document = await response.json().catch(() => null);
  if (!response.ok) throw new ApiError(response.status, document);
  return document;
}

export const get = (path, query = {}) => {
  const q = new URLSearchParams(query).toString();
  return request('GET', q ? `${path}?${q}` : path);
};
export const post = (path, body = {}) => request('POST', path, body);

// The event stream: "callback" and "call" entries, and "meter" frames of `device`.
export function events(device, handlers) {
  const q = new URLSearchParams({ token });
  if (device) q.set('device', device);
  const source = new EventSource(`/api/events?${q}`);
  for (const [name, handler] of Object.entries(handlers)) {
    if (name === 'open' || name === 'error') source.addEventListener(name, handler);
    else source.addEventListener(name, (e) => handler(JSON.parse(e.data)));
  }
  return source;
}
