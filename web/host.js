// The host's page: what plays and what the host can do about it first
// (skip, stop, start now between songs, the turns to reorder or remove),
// then the singers, the sound (the volume, hear yourself and the scoring
// level where the player has them), adding a song, and closing the party.
'use strict';

// The token stays in the host cookie; the address bar need not show it.
if (location.search) history.replaceState(null, '', '/host');

const HOST_NAME_KEY = 'cantovo-party-host-name';
$('name').value = remember.get(HOST_NAME_KEY);
$('name').addEventListener('change', () => remember.set(HOST_NAME_KEY, $('name').value.trim()));

const post = (path, body, done) => attempt(() => api('POST', path, body), done);

// The song a skip means: the party's song playing, or between songs the
// one announced; null when there is none (a song started on the player's
// screen is stopped with Stop).
function skipTarget(s) {
  if (s.now !== null) return s.now.entry === null ? null : { entry: s.now.entry, title: s.now.title, playing: true };
  return s.next.length > 0 ? { entry: s.next[0].entry, title: s.next[0].title, playing: false } : null;
}

$('skip').addEventListener('click', () => {
  const target = party.state && skipTarget(party.state);
  if (!target) return null;
  return post('/api/skip', { entry: target.entry },
    r => r.status === 202 ? 'Skipping: ' + target.title : 'Skipped, not played: ' + target.title);
});
$('stop').addEventListener('click', () => post('/api/stop', undefined, 'Stopped; the queue waits for Start now.'));
$('start').addEventListener('click', () => post('/api/start', undefined, 'Starting.'));
$('volume').addEventListener('change', () => post('/api/volume', { volume: parseInt($('volume').value, 10) }));
$('mic-on').addEventListener('change', () => post('/api/mic', { on: $('mic-on').checked }));
$('mic-level').addEventListener('change', () => post('/api/mic', { level: parseInt($('mic-level').value, 10) }));
$('mic-echo').addEventListener('change', () => post('/api/mic', { echo: $('mic-echo').value }));
$('score-level').addEventListener('change', () => post('/api/score', { level: $('score-level').value }));
$('close').addEventListener('click', () => {
  if (confirm('Close the party? The queue is kept for the next one.')) post('/api/close', undefined, 'Closing.');
});

setupSearch((song, line) => {
  const singer = $('name').value.trim();
  if (singer === '') { sayIn(line, 'Who sings it? Put a name under Singer.', true); return false; }
  return addSong(song, singer, line);
});

// Skip while there is a song to name, Stop while something plays or is to
// start by itself, Start now only between songs.
function renderButtons(s) {
  $('skip').hidden = skipTarget(s) === null;
  $('stop').hidden = s.now === null && (s.holding || s.next.length === 0);
  $('start').hidden = s.now !== null || s.next.length === 0;
}

function renderSingers(s) {
  const list = $('singers');
  list.replaceChildren();
  $('singers-empty').hidden = s.singers.length > 0;
  s.singers.forEach((singer, i) => {
    const li = el('li');
    li.appendChild(el('bdi', singer.name, 'who'));
    const singing = s.now !== null && s.now.entry !== null && s.now.singer === singer.name;
    li.appendChild(el('span', ' ' + singer.waiting + ' waiting' + (singing ? ', singing now' : '') +
      (i === s.turn ? ', next' : '')));
    const move = to => post('/api/singers/move', { singer: singer.name, to });
    if (i > 0) li.appendChild(button('Up', 'small', () => move(i - 1)));
    if (i < s.singers.length - 1) li.appendChild(button('Down', 'small', () => move(i + 1)));
    li.appendChild(button('Remove', 'small danger', () => post('/api/singers/remove', { singer: singer.name })));
    list.appendChild(li);
  });
}

// A slider is set from the state unless the host is moving it.
function showValue(input, value) {
  if (document.activeElement !== input) input.value = String(value);
}

function renderSound(s) {
  showValue($('volume'), s.volume);
  $('volume-value').textContent = s.volume + '%';
  $('mic-box').hidden = s.mic === null;
  if (s.mic !== null) {
    $('mic-on').checked = s.mic.on;
    showValue($('mic-level'), s.mic.level);
    $('mic-level-value').textContent = s.mic.level + '%';
    showValue($('mic-echo'), s.mic.echo);
  }
  $('score-box').hidden = s.score_level === null;
  if (s.score_level !== null) showValue($('score-level'), s.score_level);
}

listen(s => {
  $('unsaved').hidden = !s.unsaved;
  renderNow(s);
  renderButtons(s);
  renderNext(s, (li, e) => {
    // Places within the singer's own list, which keeps its order in s.next.
    const own = s.next.filter(x => x.singer === e.singer).map(x => x.entry);
    const at = own.indexOf(e.entry);
    const move = to => post('/api/queue/' + e.entry + '/move', { to });
    if (at > 0) li.appendChild(button('Earlier', 'small', () => move(at - 1)));
    if (at < own.length - 1) li.appendChild(button('Later', 'small', () => move(at + 1)));
    li.appendChild(button('Remove', 'small danger take-back',
      () => attempt(() => api('DELETE', '/api/queue/' + e.entry), 'Removed: ' + e.title)));
  });
  renderSingers(s);
  renderSound(s);
});
