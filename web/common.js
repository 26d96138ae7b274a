// What the guest and host pages share: the API, the state pushed by the
// player, and drawing it. Names and titles only ever go in as text, each in
// an element of its own with its own direction (<bdi>), so that one written
// right to left never turns around what stands beside it.
'use strict';

const party = { state: null, lost: false };

function $(id) { return document.getElementById(id); }

function el(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
}

function button(text, className, action) {
  const b = el('button', text, className);
  b.type = 'button';
  b.addEventListener('click', () => { b.disabled = true; Promise.resolve(action()).finally(() => { b.disabled = false; }); });
  return b;
}

async function api(method, path, body) {
  const options = { method, headers: {}, credentials: 'same-origin' };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const r = await fetch(path, options);
  const text = await r.text();
  let data = null;
  if (text) { try { data = JSON.parse(text); } catch (e) { data = null; } }
  if (!r.ok) throw new Error(data && data.error ? data.error : 'the player answered ' + r.status);
  return data;
}

function say(text, error) {
  const m = $('message');
  m.textContent = text;
  m.className = error ? 'error' : '';
}

// Runs an API call; a refusal is shown, not thrown.
async function attempt(call, done) {
  try {
    const result = await call();
    if (done) say(done);
    return result;
  } catch (e) {
    say(e.message, true);
    return null;
  }
}

function keyText(key) { return key === 0 ? '' : ' (key ' + (key > 0 ? '+' : '') + key + ')'; }

function fillKeys(select) {
  for (let k = -6; k <= 6; k++) {
    const o = el('option', k === 0 ? 'own key' : (k > 0 ? '+' : '') + k);
    o.value = String(k);
    o.selected = k === 0;
    select.appendChild(o);
  }
}

function renderNow(s) {
  const playing = s.now !== null;
  $('now').hidden = !playing;
  $('now-empty').hidden = playing;
  if (playing) {
    $('now-title').replaceChildren(el('bdi', s.now.title), keyText(s.now.key));
    $('now-singer').replaceChildren(el('bdi', s.now.singer));
    $('now-line').textContent = s.now.line;
  }
  const countdown = $('countdown');
  countdown.hidden = s.countdown === null && !s.holding;
  if (s.holding) countdown.textContent = 'The host has paused the party.';
  else if (s.countdown !== null && s.next.length > 0)
    countdown.replaceChildren('Up next: ', el('bdi', s.next[0].singer), ' - ', el('bdi', s.next[0].title),
      ' in ' + s.countdown + ' s');
}

// The turns to come; decorate adds the buttons an entry gets on this page.
function renderNext(s, decorate) {
  const list = $('next');
  list.replaceChildren();
  $('next-empty').hidden = s.next.length > 0;
  for (const e of s.next) {
    const li = el('li');
    li.dataset.entry = String(e.entry);
    li.appendChild(el('bdi', e.singer, 'who'));
    const what = el('span', ' - ', 'what');
    what.append(el('bdi', e.title), keyText(e.key));
    li.appendChild(what);
    decorate(li, e, s);
    list.appendChild(li);
  }
}

// The state as the player pushes it (server-sent events); the browser
// reconnects by itself when the stream breaks.
function listen(render) {
  const source = new EventSource('/api/events');
  source.onmessage = ev => {
    party.state = JSON.parse(ev.data);
    if (party.lost) { party.lost = false; say(''); }
    render(party.state);
  };
  source.onerror = () => {
    party.lost = true;
    say('Cannot reach the player (is the party closed?). Trying again…', true);
  };
}

// The songbook search: results as the guest types, each with an Add button.
function setupSearch(add) {
  const input = $('search');
  const results = $('results');
  let timer = null;
  let asked = 0;
  async function run() {
    const mine = ++asked;
    const songs = await attempt(() => api('GET', '/api/songs?q=' + encodeURIComponent(input.value.trim())));
    if (mine !== asked || songs === null) return;
    results.replaceChildren();
    for (const song of songs.slice(0, 100)) {
      const li = el('li');
      li.appendChild(el('bdi', song.title, 'title-text'));
      li.appendChild(button('Add', 'add', () => add(song)));
      results.appendChild(li);
    }
    if (songs.length === 0) results.appendChild(el('li', 'No song matches.'));
  }
  input.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(run, 200); });
  fillKeys($('key'));
  run();
}

function chosenKey() { return parseInt($('key').value, 10) || 0; }

// localStorage may be off (a private window): then the name lasts the visit.
const remember = {
  memory: {},
  get(key) { try { return localStorage.getItem(key) || ''; } catch (e) { return this.memory[key] || ''; } },
  set(key, value) { try { localStorage.setItem(key, value); } catch (e) { this.memory[key] = value; } },
};
