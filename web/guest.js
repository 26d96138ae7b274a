// The guest's page: a name once, then search, add, and take back one's own.
'use strict';

const NAME_KEY = 'cantovo-party-name';

function showName() {
  const name = remember.get(NAME_KEY);
  $('join').hidden = name !== '';
  $('find').hidden = name === '';
  $('me').hidden = name === '';
  $('me-name').textContent = name;
  if (name === '') $('name').focus();
}

$('join').addEventListener('submit', ev => {
  ev.preventDefault();
  const name = $('name').value.trim();
  if (name.length < 1 || [...name].length > 24) { say('A name of 1 to 24 characters, please.', true); return; }
  remember.set(NAME_KEY, name);
  say('');
  showName();
});

$('rename').addEventListener('click', () => {
  $('name').value = remember.get(NAME_KEY);
  remember.set(NAME_KEY, '');
  showName();
});

setupSearch(song => attempt(
  () => api('POST', '/api/queue', { song: song.id, singer: remember.get(NAME_KEY), key: chosenKey() }),
  'Added: ' + song.title));

listen(s => {
  renderNow(s);
  renderNext(s, (li, e) => {
    if (s.mine.includes(e.entry))
      li.appendChild(button('Take back', 'take-back small', () =>
        attempt(() => api('DELETE', '/api/queue/' + e.entry), 'Taken back: ' + e.title)));
  });
});

showName();
