// The host's page: a guest's page plus skip, stop, start now, the volume,
// the order of the turns, anyone's removal, and closing the party.
'use strict';

// The token stays in the host cookie; the address bar need not show it.
if (location.search) history.replaceState(null, '', '/host');

const HOST_NAME_KEY = 'cantovo-party-host-name';
$('name').value = remember.get(HOST_NAME_KEY);
$('name').addEventListener('change', () => remember.set(HOST_NAME_KEY, $('name').value.trim()));

const post = (path, body, done) => attempt(() => api('POST', path, body), done);
$('skip').addEventListener('click', () => post('/api/skip', undefined, 'Skipped.'));
$('stop').addEventListener('click', () => post('/api/stop', undefined, 'Stopped; the queue waits for Start now.'));
$('start').addEventListener('click', () => post('/api/start', undefined, 'Starting.'));
$('volume').addEventListener('change', () => post('/api/volume', { volume: parseInt($('volume').value, 10) }));
$('close').addEventListener('click', () => {
  if (confirm('Close the party? The queue is kept for the next one.')) post('/api/close', undefined, 'Closing.');
});

setupSearch(song => {
  const singer = $('name').value.trim();
  if (singer === '') { say('Who sings it? Put a name under Singer.', true); return null; }
  return attempt(() => api('POST', '/api/queue', { song: song.id, singer, key: chosenKey() }), 'Added: ' + song.title);
});

function renderSingers(s) {
  const list = $('singers');
  list.replaceChildren();
  s.singers.forEach((singer, i) => {
    const li = el('li');
    li.appendChild(el('bdi', singer.name, 'who'));
    li.appendChild(el('span', ' ' + singer.waiting + ' waiting' + (i === s.turn ? ' - next' : '')));
    const move = to => post('/api/singers/move', { singer: singer.name, to });
    if (i > 0) li.appendChild(button('Up', 'small', () => move(i - 1)));
    if (i < s.singers.length - 1) li.appendChild(button('Down', 'small', () => move(i + 1)));
    li.appendChild(button('Remove', 'small danger', () => post('/api/singers/remove', { singer: singer.name })));
    list.appendChild(li);
  });
}

listen(s => {
  renderNow(s);
  if (document.activeElement !== $('volume')) $('volume').value = String(s.volume);
  $('volume-value').textContent = s.volume + '%';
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
});
