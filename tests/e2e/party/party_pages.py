#!/usr/bin/python3
"""Guests and the host at the party, in headless Chromium on phone-sized
windows, against the real player. Run by party_browser_test.sh:

  party_pages.py sing GUEST_URL HOST_URL WINDOW_ID QUEUE_OUT
      two guests join, search, add, see the order and take back; the player
      starts the first song by itself, the host skips to the next, a guest's
      skip is refused, a name made of markup shows as its characters; the
      turns left waiting are written to QUEUE_OUT.
  party_pages.py restored GUEST_URL QUEUE_FILE
      after the player was killed and started again: the same turns wait.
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
browsers = []


def fail(message):
    print('FAIL: ' + message)
    sys.exit(1)


def phone():
    """A fresh browser of its own (its own cookies), sized as a phone."""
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


# The page draws its list again at every change, so it is read in one step
# in the page itself.
def up_next(driver):
    """The turns a page shows: (singer, what) for each entry."""
    rows = driver.execute_script(
        'return [...document.querySelectorAll("#next li")].map(li =>'
        ' [li.querySelector(".who").textContent, li.querySelector(".what").textContent]);')
    return [tuple(r) for r in rows]


def entries_with_take_back(driver):
    return driver.execute_script(
        'return [...document.querySelectorAll("#next li")].filter(li => li.querySelector(".take-back"))'
        '.map(li => li.dataset.entry);')


def entry_at(driver, place):
    return driver.execute_script(
        'const li = document.querySelectorAll("#next li")[arguments[0]]; return li ? li.dataset.entry : null;',
        place)


def take_back(driver, entry):
    """Clicks the entry's Take back button; false when it has none."""
    return driver.execute_script(
        'const li = document.querySelector("#next li[data-entry=\'" + arguments[0] + "\']");'
        'const b = li && li.querySelector(".take-back"); if (b) b.click(); return !!b;', entry)


def join(driver, url, name):
    driver.get(url)
    wait_for('join form', lambda: driver.find_element(By.ID, 'join').is_displayed())
    driver.find_element(By.ID, 'name').send_keys(name)
    driver.find_element(By.ID, 'join-button').click()
    wait_for('songbook', lambda: driver.find_element(By.ID, 'find').is_displayed())


def add(driver, search, title, key=None):
    box = driver.find_element(By.ID, 'search')
    box.clear()
    box.send_keys(search)
    if key is not None:
        driver.find_element(By.CSS_SELECTOR, '#key option[value="%d"]' % key).click()

    # Clicked in the page in one step: the list is drawn again as results come.
    click = ('for (const li of document.querySelectorAll("#results li")) {'
             '  const t = li.querySelector(".title-text");'
             '  if (t && t.textContent === arguments[0]) { li.querySelector("button.add").click(); return true; }'
             '} return false;')
    time.sleep(0.3)  # past the search's pause for typing
    wait_for('"%s" among the results for "%s"' % (title, search),
             lambda: driver.execute_script(click, title))
    wait_for('word that it was added', lambda: text(driver, 'message') == 'Added: ' + title)


def call(driver, method, path):
    """A fetch from the page itself (its cookies, its Origin): the status."""
    return driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'fetch(arguments[0], {method: arguments[1], headers: {"Content-Type": "application/json"},'
        ' body: arguments[1] === "POST" ? "{}" : undefined}).then(r => done(r.status), e => done(-1));',
        path, method)


def window_title(window):
    return subprocess.run(['xdotool', 'getwindowname', window], capture_output=True, text=True,
                          timeout=5).stdout.strip()


def now_playing(driver):
    if not driver.find_element(By.ID, 'now').is_displayed():
        return None
    return (text(driver, 'now-title'), text(driver, 'now-singer'))


def sing(guest_url, host_url, window, queue_out):
    ann, other, host = phone(), phone(), phone()
    join(ann, guest_url, 'Ann')
    join(other, guest_url, MARKUP_NAME)
    host.get(host_url)
    wait_for('host page', lambda: host.find_element(By.ID, 'skip').is_displayed())
    if '?k=' in host.current_url:
        fail('the host page left the token in the address bar')

    # Ann's song, two semitones down; the change is on every page within a second.
    add(ann, 'twinkle', 'Twinkle Twinkle Little Star', key=-2)
    twinkle = ('Ann', ' - Twinkle Twinkle Little Star (key -2)')
    for page in (ann, other, host):
        took = wait_for('Ann\'s song on every page', lambda: up_next(page)[:1] == [twinkle], 1.0)
    print('a change on every page within %.2f s' % took)

    # Chinese as typed, and a name of markup: shown as its characters.
    add(other, '\u8309\u8389', '\u8309\u8389\u82b1 (Jasmine Flower)')
    jasmine = (MARKUP_NAME, ' - \u8309\u8389\u82b1 (Jasmine Flower)')
    wait_for('the order on Ann\'s page', lambda: up_next(ann)[:2] == [twinkle, jasmine], 1.0)
    for page in (ann, other, host):
        if page.find_elements(By.CSS_SELECTOR, '#next img'):
            fail('a name became markup')
    if ann.execute_script('return typeof window.go') != 'undefined':
        fail('something ran')
    # Each name and title in an element of its own direction, so that one
    # written right to left turns nothing around beside it.
    for page in (ann, host):
        loose = page.execute_script(
            'return [...document.querySelectorAll("#next .who, #singers .who, #next .what > *, #results .title-text")]'
            '.filter(e => e.tagName !== "BDI").length;')
        if loose:
            fail('%d names or titles are not isolated' % loose)

    # Taking back: one's own only.
    add(other, 'auld', 'Auld Lang Syne')
    wait_for('the third song', lambda: len(up_next(ann)) == 3, 1.0)
    # Ann's own song has a Take back button; the others' have none.
    ann_entry = entry_at(ann, 0)
    if entries_with_take_back(ann) != [ann_entry]:
        fail('Ann may take back %s, not just her %s' % (entries_with_take_back(ann), ann_entry))
    auld_entry = entry_at(other, 2)
    if call(ann, 'DELETE', '/api/queue/' + auld_entry) != 403:
        fail('Ann took back another guest\'s song')
    if not take_back(other, auld_entry):
        fail('no Take back for the guest\'s own song')
    wait_for('the song taken back', lambda: up_next(ann) == [twinkle, jasmine], 1.0)

    # The first song starts by itself after the countdown, in Ann's key.
    wait_for('the countdown', lambda: text(ann, 'countdown').startswith('Up next: Ann'), 2.0)
    took = wait_for('Ann\'s song playing', lambda: now_playing(ann) == (
        'Twinkle Twinkle Little Star (key -2)', 'Ann'), 13.0)
    print('the first song started by itself %.1f s after the countdown showed' % took)
    if 'key -2' not in window_title(window):
        fail('the window title says "%s"' % window_title(window))
    wait_for('a lyric line on the page', lambda: text(ann, 'now-line') != '', 10.0)

    # Skip: refused from a guest's page, done from the host's.
    if call(other, 'POST', '/api/skip') != 403:
        fail('a guest could skip')
    if now_playing(ann) is None:
        fail('the song stopped on a guest\'s skip')
    host.find_element(By.ID, 'skip').click()
    wait_for('the song skipped', lambda: now_playing(ann) is None, 2.0)
    if 'key' in window_title(window):
        fail('the key did not go back after the song: "%s"' % window_title(window))
    took = wait_for('the next song playing', lambda: now_playing(other) == (
        '\u8309\u8389\u82b1 (Jasmine Flower)', MARKUP_NAME), 13.0)
    print('the next song started by itself %.1f s after the skip' % took)
    if text(host, 'now-singer') != MARKUP_NAME:
        fail('the host page shows the singer as "%s"' % text(host, 'now-singer'))

    # Songs left waiting for the crash: one more each.
    add(ann, 'frere', 'Fr\u00e8re Jacques')
    add(other, 'row', 'Row, Row, Row Your Boat', key=3)
    wait_for('two waiting', lambda: len(up_next(host)) == 2, 1.0)
    with open(queue_out, 'w', encoding='utf-8') as out:
        # The song being sung comes back first after the crash.
        json.dump([list(jasmine[:1]) + [' - \u8309\u8389\u82b1 (Jasmine Flower)']] +
                  [list(e) for e in up_next(host)], out)
    # The host's phone as seen: for the README.
    ann.save_screenshot(os.path.join(os.path.dirname(queue_out), 'guest-phone.png'))


def restored(guest_url, queue_file):
    with open(queue_file, encoding='utf-8') as f:
        expected = [tuple(e) for e in json.load(f)]
    guest = phone()
    guest.get(guest_url)
    wait_for('the turns restored', lambda: up_next(guest) == expected, 3.0)
    print('restored: %s' % ', '.join(s for s, _ in expected))


def main():
    try:
        if sys.argv[1] == 'sing':
            sing(*sys.argv[2:6])
        else:
            restored(*sys.argv[2:4])
    finally:
        close_all()
    print('PASS')


if __name__ == '__main__':
    main()
