// The guest's page: a name once, then their own songs first, what plays and
// who is next, and the search to add more; what a tap did is said beside it.
'use strict';

const NAME_KEY = 'cantovo-party-name';
const NEXT_SHOWN = 3;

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

function ordinal(n) {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ({ 1: 'st', 2: 'nd', 3: 'rd' })[n % 10] || 'th';
  return n + suffix;
}

// The guest's own songs waiting, each with its place in the turns.
function renderMine(s) {
  const list = $('mine');
  list.replaceChildren();
  s.next.forEach((e, i) => {
    if (!s.mine.includes(e.entry)) return;
    const li = el('li');
    li.dataset.entry = String(e.entry);
    const what = el('span', undefined, 'what');
    what.append(el('bdi', e.title), keyText(e.key));
    if (e.singer !== remember.get(NAME_KEY)) what.append(' for ', el('bdi', e.singer));
    li.append(what, el('span', ' ' + (i === 0 ? 'next' : ordinal(i + 1) + ' in line'), 'place'));
    li.appendChild(button('Take back', 'take-back small', async () => {
      await attempt(() => api('DELETE', '/api/queue/' + e.entry), 'Taken back: ' + e.title, $('mine-said'));
      $('mine-box').hidden = false;  // the word stays where the song was, the list empty or not
    }));
    list.appendChild(li);
  });
  $('mine-box').hidden = list.children.length === 0 && $('mine-said').textContent === '';
}

setupSearch((song, line) => {
  $('mine-said').textContent = '';
  return addSong(song, remember.get(NAME_KEY), line);
});

listen(s => {
  renderMine(s);
  renderNow(s);
  renderNext(s, (li, e) => { if (s.mine.includes(e.entry)) li.classList.add('mine'); }, NEXT_SHOWN);
});

showName();
