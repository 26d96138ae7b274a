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

// Every request the pages make is one the player takes: a POST always
// carries a JSON body (an empty object when it needs none), so its length
// is always given.
async function api(method, path, body) {
  const options = { method, headers: {}, credentials: 'same-origin' };
  if (body !== undefined || method === 'POST') {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body === undefined ? {} : body);
  }
  const r = await fetch(path, options);
  const text = await r.text();
  let data = null;
  if (text) { try { data = JSON.parse(text); } catch (e) { data = null; } }
  // A refusal: the player's reason, and its status.
  if (!r.ok) throw Object.assign(new Error(data && data.error ? data.error : 'the player answered ' + r.status), { status: r.status });
  return { status: r.status, data };
}

// Says something in a line of the page: the general one (#message), or
// one beside what was tapped.
function sayIn(line, text, error) {
  line.textContent = text;
  line.classList.toggle('error', !!error);
}

function say(text, error) { sayIn($('message'), text, error); }

// Runs an API call, saying what it did or why not in line (the general
// one by default); the answer, or null when refused.
async function attempt(call, done, line) {
  const where = line || $('message');
  try {
    const result = await call();
    if (done) sayIn(where, typeof done === 'function' ? done(result) : done);
    return result;
  } catch (e) {
    sayIn(where, e.message, true);
    return null;
  }
}

function keyName(key) { return key === 0 ? 'own key' : 'key ' + (key > 0 ? '+' : '') + key; }

function keyText(key) { return key === 0 ? '' : ' (' + keyName(key) + ')'; }

function fillKeys(select) {
  for (let k = -6; k <= 6; k++) {
    const o = el('option', k === 0 ? 'own key' : (k > 0 ? '+' : '') + k);
    o.value = String(k);
    o.selected = k === 0;
    select.appendChild(o);
  }
}

function chosenKey() { return parseInt($('key').value, 10) || 0; }

function resetKey() { $('key').value = '0'; }

function renderNow(s) {
  const playing = s.now !== null;
  $('now').hidden = !playing;
  $('now-empty').hidden = playing;
  $('now-empty').textContent = s.played ? 'Between songs.' : 'Nothing yet.';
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
  // A song the player had to take out unplayed, in one line.
  $('unplayable').hidden = !s.unplayable;
  $('unplayable').textContent = s.unplayable || '';
}

// The turns to come, at most shown of them (all when not given);
// decorate adds what an entry gets on this page.
function renderNext(s, decorate, shown) {
  const list = $('next');
  list.replaceChildren();
  $('next-empty').hidden = s.next.length > 0;
  const count = shown === undefined ? s.next.length : Math.min(shown, s.next.length);
  for (const e of s.next.slice(0, count)) {
    const li = el('li');
    li.dataset.entry = String(e.entry);
    li.appendChild(el('bdi', e.singer, 'who'));
    const what = el('span', ' - ', 'what');
    what.append(el('bdi', e.title), keyText(e.key));
    li.appendChild(what);
    decorate(li, e, s);
    list.appendChild(li);
  }
  const more = $('next-more');
  if (more) {
    more.hidden = count === s.next.length;
    more.textContent = 'and ' + (s.next.length - count) + ' more waiting';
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

// The songbook search: nothing until something is typed, then the best
// few matches, each with an Add button. add(song, line) queues the song
// and says how it went in line, beside the button tapped; it gives true
// when the song was added.
const SEARCH_SHOWN = 5;

// The search, the key picker and the results, made in #songbook.
function makeSongbook() {
  const row = el('div', undefined, 'search-row');
  const input = el('input');
  Object.assign(input, { id: 'search', type: 'search', maxLength: 64, placeholder: 'Search the songbook',
                         autocomplete: 'off' });
  input.setAttribute('aria-label', 'Search the songbook');
  const key = el('select');
  key.id = 'key';
  key.setAttribute('aria-label', 'Key');
  fillKeys(key);
  row.append(input, key);
  const results = el('ul');
  results.id = 'results';
  const more = el('p', 'More songs match: type more of the title.', 'more');
  more.id = 'results-more';
  more.hidden = true;
  $('songbook').replaceChildren(row, results, more);
}

function setupSearch(add) {
  makeSongbook();
  const input = $('search');
  const results = $('results');
  let timer = null;
  let asked = 0;
  async function run() {
    const mine = ++asked;
    const text = input.value.trim();
    if (text === '') {
      results.replaceChildren();
      $('results-more').hidden = true;
      return;
    }
    // One more than shown, to tell whether more match.
    const answer = await attempt(() => api('GET', '/api/songs?q=' + encodeURIComponent(text) + '&limit=' + (SEARCH_SHOWN + 1)));
    if (mine !== asked || answer === null) return;
    const songs = answer.data;
    results.replaceChildren();
    for (const song of songs.slice(0, SEARCH_SHOWN)) {
      const li = el('li');
      li.appendChild(el('bdi', song.title, 'title-text'));
      const line = el('span', '', 'said');
      line.setAttribute('role', 'status');
      const add_button = button('Add', 'add', async () => {
        if (await add(song, line)) add_button.hidden = true;
      });
      li.append(line, add_button);
      results.appendChild(li);
    }
    if (songs.length === 0) results.appendChild(el('li', 'No song matches.'));
    $('results-more').hidden = songs.length <= SEARCH_SHOWN;
  }
  input.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(run, 200); });
}

// Queues the song for singer in the key chosen; the key picker goes back to
// the singer's own key after each song added, and the line names the key.
async function addSong(song, singer, line) {
  const key = chosenKey();
  const done = await attempt(() => api('POST', '/api/queue', { song: song.id, singer, key }),
    'Added, ' + keyName(key), line);
  if (done === null) return false;
  resetKey();
  return true;
}

// localStorage may be off (a private window): then the name lasts the visit.
const remember = {
  memory: {},
  get(key) { try { return localStorage.getItem(key) || ''; } catch (e) { return this.memory[key] || ''; } },
  set(key, value) { try { localStorage.setItem(key, value); } catch (e) { this.memory[key] = value; } },
};
