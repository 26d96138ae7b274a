#!/usr/bin/python3
"""Guests and the host at the party, in headless Chromium on phone-sized
views (390x844), against the real player. Run by party_browser_test.sh:

  party_pages.py songbook FOLDER
      puts a thousand songs into FOLDER's Cantovo.CAT: made-up titles
      first, many of them with "Twinkle" inside, then the demo songs.
  party_pages.py sing GUEST_URL HOST_URL WINDOW_ID QUEUE_OUT
      two guests join, search (nothing listed until typed, the best few
      then), add (the key picker back to their own key, the confirmation
      naming the key, beside the button tapped), see the order and take
      back; the host holds the queue and fills it; the guest's own songs
      and the confirmation, and the host's Skip, Start now and Remove, are
      in the first view; Start now shows only between songs; the host
      starts, skips (a skip for a song over does nothing) and the next
      song starts by itself; a guest's skip is refused; a name made of
      markup shows as its characters; a song that cannot play is said in a
      line; the singers with nothing waiting leave; the turns left are written to QUEUE_OUT, and each page's
      view to guest-phone.png and host-phone.png beside it.
  party_pages.py restored GUEST_URL QUEUE_FILE
      after the player was killed and started again: the same turns wait.
  party_pages.py shots GUEST_URL HOST_URL FOLDER
      for the README (scripts/make-screenshots): with songs queued, the
      host starts the first unless one plays; a guest adds one; FOLDER
      gets each page's view as party-guest.png and party-host.png.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PHONE = (390, 844)
MARKUP_NAME = '<img src=x onerror=go()>'
SONGBOOK = 1000
TWINKLE = 'Twinkle Twinkle Little Star'
MADE_UP = 'River Morning 1'  # a title of the songbook's with no files
browsers = []


def fail(message):
    print('FAIL: ' + message)
    sys.exit(1)


def phone():
    """A fresh browser of its own (its own cookies), with a phone's view."""
    profile = tempfile.mkdtemp(prefix='cantovo-party-chromium.')
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for flag in ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--user-data-dir=' + profile, '--window-size=%d,%d' % PHONE]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')  # Chromium's sandbox refuses to run as root
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    browsers.append((driver, profile))
    # The window of headless Chromium is no smaller than 500 wide: the view
    # is set to the phone's as its own screen would be.
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': PHONE[0], 'height': PHONE[1], 'deviceScaleFactor': 1, 'mobile': True})
    return driver


def close_all():
    for driver, profile in browsers:
        try:
            driver.quit()
        finally:
            shutil.rmtree(profile, ignore_errors=True)


def wait_for(what, check, seconds=5.0):
    """check() until it gives something true; the time it took."""
    start = time.monotonic()
    while True:
        result = check()
        if result:
            return time.monotonic() - start
        if time.monotonic() - start > seconds:
            fail('no %s within %.1f s' % (what, seconds))
        time.sleep(0.05)


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).get_attribute('textContent')


def shown(driver, element_id):
    return driver.find_element(By.ID, element_id).is_displayed()


# The page draws its lists again at every change, so each is read in one
# step in the page itself.
def up_next(driver):
    """The turns a page shows: (singer, what) for each entry."""
    rows = driver.execute_script(
        'return [...document.querySelectorAll("#next li")].map(li =>'
        ' [li.querySelector(".who").textContent, li.querySelector(".what").textContent]);')
    return [tuple(r) for r in rows]


def my_songs(driver):
    """The guest's own songs as the page lists them: (entry, what, place)."""
    rows = driver.execute_script(
        'return [...document.querySelectorAll("#mine li")].map(li =>'
        ' [li.dataset.entry, li.querySelector(".what").textContent, li.querySelector(".place").textContent]);')
    return [tuple(r) for r in rows]


def results(driver):
    return driver.execute_script(
        'return [...document.querySelectorAll("#results .title-text")].map(t => t.textContent);')


def singers(driver):
    return driver.execute_script(
        'return [...document.querySelectorAll("#singers .who")].map(w => w.textContent);')


def take_back(driver, entry):
    """Clicks the Take back of the guest's own entry; false when it has none."""
    return driver.execute_script(
        'const li = document.querySelector("#mine li[data-entry=\'" + arguments[0] + "\']");'
        'const b = li && li.querySelector(".take-back"); if (b) b.click(); return !!b;', entry)


def in_first_view(driver, selector):
    """Whether the element is on the page's first screen, unscrolled: the
    rectangle's bottom, in the page's own coordinates, within the view."""
    return driver.execute_script(
        'const e = document.querySelector(arguments[0]); if (!e || !e.offsetParent) return false;'
        'const r = e.getBoundingClientRect();'
        'return r.height > 0 && r.top + scrollY >= 0 && r.bottom + scrollY <= innerHeight;', selector)


def join(driver, url, name):
    driver.get(url)
    size = driver.execute_script('return [innerWidth, innerHeight]')
    if size != list(PHONE):
        fail('the page has a view of %s, not a phone\'s %s' % (size, PHONE))
    wait_for('join form', lambda: shown(driver, 'join'))
    driver.find_element(By.ID, 'name').send_keys(name)
    driver.find_element(By.ID, 'join-button').click()
    wait_for('songbook', lambda: shown(driver, 'find'))


def search(driver, words):
    box = driver.find_element(By.ID, 'search')
    box.clear()
    box.send_keys(words)
    time.sleep(0.3)  # past the search's pause for typing


def add(driver, words, title, key=None):
    """Searches, picks the key, taps Add on the title; the line beside it
    must name the key, and the key picker is back to the singer's own."""
    search(driver, words)
    if key is not None:
        driver.find_element(By.CSS_SELECTOR, '#key option[value="%d"]' % key).click()
    # Clicked in the page in one step: the list is drawn again as results come.
    click = ('for (const li of document.querySelectorAll("#results li")) {'
             '  const t = li.querySelector(".title-text");'
             '  if (t && t.textContent === arguments[0]) {'
             '    li.querySelector("button.add").click(); li.classList.add("tapped"); return true; }'
             '} return false;')
    wait_for('"%s" among the results for "%s"' % (title, words), lambda: driver.execute_script(click, title))
    said = 'Added, ' + ('own key' if not key else 'key %+d' % key)
    wait_for('"%s" beside the button tapped' % said,
             lambda: driver.execute_script(
                 'const s = document.querySelector("#results li.tapped .said"); return s && s.textContent;')
             == said)
    if driver.find_element(By.ID, 'key').get_attribute('value') != '0':
        fail('the key picker kept %s after the song was added' %
             driver.find_element(By.ID, 'key').get_attribute('value'))


def call(driver, method, path, body=None):
    """A fetch from the page itself (its cookies, its Origin): the status
    and the answer's JSON (None when it has none)."""
    return driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'fetch(arguments[0], {method: arguments[1], headers: {"Content-Type": "application/json"},'
        ' body: arguments[2] === null ? (arguments[1] === "POST" ? "{}" : undefined) : JSON.stringify(arguments[2])})'
        '.then(r => r.text().then(t => done([r.status, t ? JSON.parse(t) : null])), e => done([-1, null]));',
        path, method, body)


def state(driver):
    status, answer = call(driver, 'GET', '/api/state')
    if status != 200:
        fail('/api/state answered %d' % status)
    return answer


def window_title(window):
    return subprocess.run(['xdotool', 'getwindowname', window], capture_output=True, text=True,
                          timeout=5).stdout.strip()


def now_playing(driver):
    if not shown(driver, 'now'):
        return None
    return (text(driver, 'now-title'), text(driver, 'now-singer'))


def songbook(folder):
    """A thousand songs: made-up ones first (no files: never played), a
    twentieth of them with "Twinkle" inside a title, then the demo's."""
    demo_path = os.path.join(folder, 'Cantovo.CAT')
    with open(demo_path, 'rb') as f:
        demo = f.read().splitlines(keepends=True)
    words = ['Blue', 'River', 'Night', 'Summer', 'Golden', 'Dancing', 'Moon', 'Road', 'Heart', 'Rain',
             'Morning', 'Silver', 'Song', 'Fire', 'Ocean', 'Wind', 'Garden', 'City', 'Dream', 'Bells']
    made = []
    for i in range(SONGBOOK - len(demo)):
        a, b = words[i % len(words)], words[(i * 7 + 3) % len(words)]
        title = ('Stars That Twinkle %d' % i) if i % 20 == 0 else '%s %s %d' % (a, b, i)
        made.append(('made%04d.mod %s\r\n' % (i, title)).encode('ascii'))
    with open(demo_path, 'wb') as f:
        f.write(b''.join(made + demo))


def demo_id(driver, title):
    status, found = call(driver, 'GET', '/api/songs?q=' + title + '&limit=1')
    if status != 200 or not found or found[0]['title'] != title:
        fail('no song "%s" in the songbook: %s' % (title, found))
    return found[0]['id']


def guest_first_view(ann):
    """Ann's songs and the line saying what her last tap did, on her first screen."""
    for selector, what in (('#mine-box', 'her songs'), ('#results li.tapped .said', 'the confirmation')):
        if not in_first_view(ann, selector):
            rect = ann.execute_script('return JSON.stringify(document.querySelector(arguments[0])'
                                      '.getBoundingClientRect())', selector)
            fail('%s not in the first view of a phone: %s' % (what, rect))


def host_first_view(host):
    for selector in ('#skip', '#start', '#next li:first-child .take-back'):
        if not in_first_view(host, selector):
            fail('%s is not in the first view of the host\'s phone' % selector)


def sing(guest_url, host_url, window, queue_out):
    shots = os.path.dirname(queue_out)
    ann, other, host = phone(), phone(), phone()
    join(ann, guest_url, 'Ann')
    join(other, guest_url, MARKUP_NAME)
    host.get(host_url)
    wait_for('host page', lambda: text(host, 'volume-value') != '' and text(host, 'now-empty') == 'Nothing yet.')
    if '?k=' in host.current_url:
        fail('the host page left the token in the address bar')
    if shown(host, 'start') or shown(host, 'skip'):
        fail('Start now or Skip offered with nothing to start or skip')

    # The songbook of a thousand: nothing listed until typed, then the
    # best few, the title that starts with the words first.
    if results(ann):
        fail('songs listed before anything was typed: %s' % results(ann)[:3])
    search(ann, 'twinkle')
    wait_for('the best matches for "twinkle"', lambda: results(ann)[:1] == [TWINKLE])
    if len(results(ann)) > 5 or not shown(ann, 'results-more'):
        fail('"twinkle" lists %d songs, with%s word of more' %
             (len(results(ann)), '' if shown(ann, 'results-more') else ' no'))

    # Ann's song, two semitones down; the change is on every page within a second.
    add(ann, 'twinkle', TWINKLE, key=-2)
    twinkle = ('Ann', ' - %s (key -2)' % TWINKLE)
    for page in (ann, other, host):
        took = wait_for('Ann\'s song on every page', lambda: up_next(page)[:1] == [twinkle], 1.0)
    print('a change on every page within %.2f s' % took)
    wait_for('the countdown', lambda: text(ann, 'countdown').startswith('Up next: Ann'), 2.0)
    # The host holds the queue: nothing starts until Start now.
    host.find_element(By.ID, 'stop').click()
    wait_for('the party paused', lambda: text(ann, 'countdown') == 'The host has paused the party.', 2.0)
    if not shown(host, 'start'):
        fail('no Start now between songs')

    # Chinese as typed, and a name of markup: shown as its characters.
    add(other, '\u8309\u8389', '\u8309\u8389\u82b1 (Jasmine Flower)')
    jasmine = (MARKUP_NAME, ' - \u8309\u8389\u82b1 (Jasmine Flower)')
    wait_for('the order on Ann\'s page', lambda: up_next(ann)[:2] == [twinkle, jasmine], 1.0)
    for page in (ann, other, host):
        if page.find_elements(By.CSS_SELECTOR, '#next img, #mine img, #singers img'):
            fail('a name became markup')
    if ann.execute_script('return typeof window.go') != 'undefined':
        fail('something ran')
    # Each name and title in an element of its own direction, so that one
    # written right to left turns nothing around beside it.
    for page in (ann, host):
        loose = page.execute_script(
            'return [...document.querySelectorAll("#next .who, #singers .who, #next .what > *, #mine .what > *,'
            ' #results .title-text")].filter(e => e.tagName !== "BDI").length;')
        if loose:
            fail('%d names or titles are not isolated' % loose)

    # Taking back: one's own only, from one's own list.
    add(other, 'auld', 'Auld Lang Syne')
    wait_for('the third song', lambda: len(up_next(host)) == 3, 1.0)
    ann_entry = up_next_entry(ann, 0)
    if [e for e, _, _ in my_songs(ann)] != [ann_entry]:
        fail('Ann\'s songs are %s, not just her %s' % (my_songs(ann), ann_entry))
    auld_entry = up_next_entry(host, 2)
    if call(ann, 'DELETE', '/api/queue/' + auld_entry)[0] != 403:
        fail('Ann took back another guest\'s song')
    if not take_back(other, auld_entry):
        fail('no Take back for the guest\'s own song')
    wait_for('the song taken back', lambda: up_next(host) == [twinkle, jasmine], 1.0)
    wait_for('word of it where it was tapped', lambda: shown(other, 'mine-said') and
             text(other, 'mine-said') == 'Taken back: Auld Lang Syne')

    # A busy night: twelve more singers, then Ann's second song, fifteenth.
    lamb, rowboat = demo_id(host, 'Mary Had a Little Lamb'), demo_id(host, 'Row, Row, Row Your Boat')
    songs = {1: lamb, 2: demo_id(host, MADE_UP)}  # S02's has no files: it cannot play
    for i in range(1, 13):
        status, _ = call(host, 'POST', '/api/queue', {'song': songs.get(i, lamb if i % 2 else rowboat),
                                                      'singer': 'S%02d' % i})
        if status != 201:
            fail('the host could not queue for S%02d: %d' % (i, status))
    add(ann, 'frere', 'Fr\u00e8re Jacques')
    wait_for('Ann\'s two songs in her list', lambda: [p for _, _, p in my_songs(ann)] == [' next', ' 15th in line'])
    if len(up_next(ann)) != 3 or text(ann, 'next-more') != 'and 12 more waiting':
        fail('the guest\'s up next shows %d and says "%s"' % (len(up_next(ann)), text(ann, 'next-more')))
    guest_first_view(ann)
    wait_for('fifteen waiting on the host\'s page', lambda: len(up_next(host)) == 15, 1.0)
    host_first_view(host)

    # Start now starts Ann's at once, in her key; it is offered no more.
    host.find_element(By.ID, 'start').click()
    wait_for('Ann\'s song playing', lambda: now_playing(ann) == ('%s (key -2)' % TWINKLE, 'Ann'), 3.0)
    wait_for('Start now gone while a song plays', lambda: not shown(host, 'start'), 1.0)
    if not shown(host, 'skip'):
        fail('no Skip while a song plays')
    if 'key -2' not in window_title(window):
        fail('the window title says "%s"' % window_title(window))
    wait_for('a lyric line on the page', lambda: text(ann, 'now-line') != '', 10.0)
    twinkle_entry = str(state(host)['now']['entry'])
    # The two pages as seen, for the README.
    wait_for('a lyric line on the host\'s page', lambda: text(host, 'now-line') != '', 2.0)
    ann.save_screenshot(os.path.join(shots, 'guest-phone.png'))
    host.save_screenshot(os.path.join(shots, 'host-phone.png'))

    # Skip: refused from a guest's page, done from the host's; one that
    # names a song over by then does nothing.
    if call(other, 'POST', '/api/skip', {'entry': int(twinkle_entry)})[0] != 403:
        fail('a guest could skip')
    if now_playing(ann) is None:
        fail('the song stopped on a guest\'s skip')
    host.find_element(By.ID, 'skip').click()
    wait_for('the song skipped', lambda: now_playing(ann) is None, 2.0)
    wait_for('"Between songs."', lambda: text(ann, 'now-empty') == 'Between songs.', 1.0)
    if 'key' in window_title(window):
        fail('the key did not go back after the song: "%s"' % window_title(window))
    status, answer = call(host, 'POST', '/api/skip', {'entry': int(twinkle_entry)})
    if status != 409 or answer != {'error': 'that song was already over'}:
        fail('a skip for the song over answered %d %s' % (status, answer))
    if up_next(host)[:1] != [jasmine]:
        fail('the skip for the song over changed the turns: %s' % up_next(host)[:2])
    took = wait_for('the next song playing', lambda: now_playing(other) == (
        '\u8309\u8389\u82b1 (Jasmine Flower)', MARKUP_NAME), 13.0)
    print('the next song started by itself %.1f s after the skip' % took)
    if text(host, 'now-singer') != MARKUP_NAME:
        fail('the host page shows the singer as "%s"' % text(host, 'now-singer'))

    # Skipped while it plays, then S01's skipped while announced, and S02's
    # cannot play: the three singers have nothing left waiting, and leave
    # the rotation; both pages say in a line which song could not play.
    host.find_element(By.ID, 'skip').click()
    wait_for('the song skipped', lambda: now_playing(host) is None and text(host, 'countdown').startswith(
        'Up next: S01'), 3.0)
    host.find_element(By.ID, 'skip').click()
    wait_for('word of the song skipped unplayed', lambda: text(host, 'message').startswith('Skipped, not played'))
    wait_for('the singers with nothing waiting gone', lambda: singers(host)[:2] == ['Ann', 'S03'], 2.0)
    if {MARKUP_NAME, 'S01', 'S02'} & set(singers(host)):
        fail('the singers still list %s' % singers(host))
    for page in (ann, host):
        wait_for('the song that could not play, said',
                 lambda: shown(page, 'unplayable') and text(page, 'unplayable').startswith(
                     'Cannot play %s for S02' % MADE_UP), 2.0)
    host.find_element(By.ID, 'start').click()
    wait_for('S03 singing', lambda: (now_playing(host) or ('', ''))[1] == 'S03', 3.0)

    # The turns left for the crash: the song being sung comes back first.
    now = state(host)
    turns = [[now['now']['singer'], now['now']['title'], now['now']['key']]]
    turns += [[e['singer'], e['title'], e['key']] for e in now['next']]
    with open(queue_out, 'w', encoding='utf-8') as out:
        json.dump(turns, out)


def up_next_entry(driver, place):
    return driver.execute_script(
        'const li = document.querySelectorAll("#next li")[arguments[0]]; return li ? li.dataset.entry : null;',
        place)


def restored(guest_url, queue_file):
    with open(queue_file, encoding='utf-8') as f:
        expected = json.load(f)
    guest = phone()
    guest.get(guest_url)

    def turns():
        s = state(guest)
        return [[e['singer'], e['title'], e['key']] for e in s['next']]
    wait_for('the turns restored', lambda: turns() == expected, 3.0)
    wait_for('the page showing them', lambda: [w for w, _ in up_next(guest)] == [e[0] for e in expected[:3]])
    print('restored: %s' % ', '.join(e[0] for e in expected))


def shots(guest_url, host_url, folder):
    host, mia = phone(), phone()
    host.get(host_url)
    wait_for('songs waiting', lambda: len(up_next(host)) > 0)
    if shown(host, 'start'):
        host.find_element(By.ID, 'start').click()
    wait_for('a lyric line', lambda: text(host, 'now-line') != '', 15.0)
    join(mia, guest_url, 'Mia')
    add(mia, 'frere', 'Fr\u00e8re Jacques', key=1)
    wait_for('Mia\'s song on her list', lambda: len(my_songs(mia)) == 1)
    wait_for('Mia\'s song on the host\'s', lambda: 'Mia' in [w for w, _ in up_next(host)])
    mia.save_screenshot(os.path.join(folder, 'party-guest.png'))
    host.save_screenshot(os.path.join(folder, 'party-host.png'))


def main():
    try:
        if sys.argv[1] == 'songbook':
            songbook(sys.argv[2])
            return
        if sys.argv[1] == 'sing':
            sing(*sys.argv[2:6])
        elif sys.argv[1] == 'shots':
            shots(*sys.argv[2:5])
        else:
            restored(*sys.argv[2:4])
    finally:
        close_all()
    print('PASS')


if __name__ == '__main__':
    main()
