#!/usr/bin/python3
"""Attacks on the party's server from raw sockets on loopback, as one guest's
phone (or a web page it opened) on the same network could make them, with
the serving process watched while each runs: its memory (VmRSS, sampled
every 10 ms), its open files, whether it lives, and how long a guest waits
for an answer meanwhile.

  party_attacks.py PORT PID [--window WID] [--rows a,b,...] [--guest PATH]
                   [--report FILE]

Each row prints one line of figures; a row whose figures break its bounds
fails (exit 1). WID, when given, is the player's window, which must answer
xdotool after every row. --guest is the path a guest asks for (the party's
/api/state; a probe server's / ).
"""
import argparse
import json
import os
import resource
import select
import socket
import subprocess
import sys
import threading
import time

MB = 1 << 20
failures = []


class Watch:
    """The process's memory and open files, sampled while a row runs."""

    def __init__(self, pid):
        self.pid = pid
        self.stop = threading.Event()
        self.rss_max = self.fds_max = 0

    def rss_kib(self):
        with open('/proc/%d/status' % self.pid) as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
        return 0

    def fds(self):
        return len(os.listdir('/proc/%d/fd' % self.pid))

    def alive(self):
        try:
            os.kill(self.pid, 0)
            with open('/proc/%d/stat' % self.pid) as f:
                return f.read().split(') ')[1][0] != 'Z'
        except (OSError, IndexError):
            return False

    def __enter__(self):
        self.rss_base, self.fds_base = self.rss_kib(), self.fds()
        self.rss_max, self.fds_max = self.rss_base, self.fds_base
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()
        return self

    def sample(self):
        while not self.stop.is_set():
            try:
                self.rss_max = max(self.rss_max, self.rss_kib())
                self.fds_max = max(self.fds_max, self.fds())
            except OSError:
                return
            time.sleep(0.01)

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()

    def grown_mb(self):
        return (self.rss_max - self.rss_base) / 1024.0


def connect(port, source='127.0.0.1', timeout=5.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(('127.0.0.1', port))
    return s


def read_answer(s, limit=1 << 16):
    """The status and the whole answer (until close or the limit)."""
    data = b''
    try:
        while len(data) < limit:
            part = s.recv(65536)
            if not part:
                break
            data += part
            head, _, body = data.partition(b'\r\n\r\n')
            if _ and b'content-length:' in head.lower():
                length = int(head.lower().split(b'content-length:')[1].split(b'\r\n')[0])
                if len(body) >= length:
                    break
    except (socket.timeout, ConnectionError):
        pass
    try:
        return int(data.split(b' ', 2)[1]), data
    except (IndexError, ValueError):
        return 0, data


def request(port, method='GET', path='/', host=None, headers=(), body=b'', timeout=5.0):
    """One request on a connection of its own: (status, seconds, answer)."""
    start = time.monotonic()
    try:
        s = connect(port, timeout=timeout)
    except OSError:
        return 0, time.monotonic() - start, b''
    lines = ['%s %s HTTP/1.1' % (method, path), 'Host: ' + (host or '127.0.0.1:%d' % port),
             'Connection: close'] + list(headers)
    if body or method == 'POST':
        lines.append('Content-Length: %d' % len(body))
    try:
        s.sendall(('\r\n'.join(lines) + '\r\n\r\n').encode() + body)
        status, answer = read_answer(s)
    except OSError:
        status, answer = 0, b''
    s.close()
    return status, time.monotonic() - start, answer


class Guest:
    """A guest of the party (a cookie of its own), or of a probe server."""

    def __init__(self, port, path):
        self.port, self.path, self.cookie = port, path, None

    def ask(self, method='GET', path=None, body=None, host=None, origin=None):
        headers = []
        if self.cookie:
            headers.append('Cookie: ' + self.cookie)
        if origin:
            headers.append('Origin: ' + origin)
        data = json.dumps(body).encode() if body is not None else b''
        if body is not None:
            headers.append('Content-Type: application/json')
        status, seconds, answer = request(self.port, method, path or self.path, host, headers, data)
        for line in answer.split(b'\r\n\r\n')[0].split(b'\r\n'):
            if line.lower().startswith(b'set-cookie: cantovo_guest='):
                self.cookie = line[12:].split(b';')[0].decode()
        return status, seconds, answer.partition(b'\r\n\r\n')[2]


def ready(s, events, seconds):
    """Whether the socket is ready for the events within the time (poll:
    the attacker's sockets go past select's 1024)."""
    p = select.poll()
    p.register(s, events)
    return bool(p.poll(seconds * 1000))


def flood(s, chunk, total, deadline):
    """Sends chunk until total bytes went or the server stopped reading;
    what went."""
    sent = 0
    s.setblocking(False)
    while sent < total and time.monotonic() < deadline:
        if not ready(s, select.POLLOUT, 0.5):
            # A server that reads no more: a full window for half a second,
            # and it answered or closed.
            if ready(s, select.POLLIN, 0):
                break
            continue
        try:
            sent += s.send(chunk)
        except (BlockingIOError, InterruptedError):
            continue
        except OSError:
            break
    s.setblocking(True)
    s.settimeout(2.0)
    return sent


# --- the rows ------------------------------------------------------------

def row_idle(ctx):
    """1,100 connections that never send a byte, held 3 s; a guest asks
    while they are held and right after they go."""
    held, refused = [], 0
    for i in range(1100):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.bind(('127.0.0.%d' % (2 + i % 200), 0))
        if s.connect_ex(('127.0.0.1', ctx.port)) not in (0, 115):
            refused += 1
            s.close()
            continue
        held.append(s)
    time.sleep(1.0)
    during, during_s, _ = ctx.guest.ask()
    time.sleep(2.0)
    closed = sum(1 for s in held if ready(s, select.POLLIN, 0))
    for s in held:
        s.close()
    after, after_s, _ = ctx.guest.ask()
    ctx.note('%d held by the attacker, %d closed by the server; guest during: %d in %.2f s, after: %d in %.2f s'
             % (len(held), closed, during, during_s, after, after_s))
    ctx.expect(after == 200 and after_s < 2, 'a guest right after the idle connections is answered at once')
    ctx.expect(during == 200 and during_s < 2, 'a guest among the idle connections is answered')


def bomb(port, results):
    # 841 bytes of brotli that would inflate to 1 GB of zeros: the server must
    # not decode it, so its bytes need not even be a real stream to show it;
    # a real one is what the row was found with.
    body = BOMB
    s = connect(port)
    s.sendall(('POST /api/queue HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n'
               'Content-Encoding: br\r\nContent-Length: %d\r\n\r\n' % (port, len(body))).encode() + body)
    results.append(read_answer(s)[0])
    s.close()


def row_bomb(ctx):
    """Two brotli bombs (841 bytes that inflate to 1 GB) posted at once."""
    results = []
    threads = [threading.Thread(target=bomb, args=(ctx.port, results)) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    ctx.note('answers %s' % results)
    ctx.expect(all(r == 415 for r in results), 'a body with a Content-Encoding is refused with 415')


def endless(ctx, head, chunk, total):
    s = connect(ctx.port)
    s.sendall(head)
    sent = flood(s, chunk, total, time.monotonic() + 20)
    status, _ = read_answer(s)
    s.close()
    return sent, status


def row_long_line(ctx):
    """One header line of 300 MB that never ends."""
    sent, status = endless(ctx, b'GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Long: ' % ctx.port,
                           b'a' * 65536, 300 * MB)
    ctx.note('%.1f MB sent before the server stopped reading; answer %d' % (sent / MB, status))
    ctx.expect(sent < 300 * MB, 'the server stops reading an endless header line')


def row_headers(ctx):
    """200 MB of header lines."""
    lines = b''.join(b'X-Pad-%d: %s\r\n' % (i, b'b' * 100) for i in range(500))
    sent, status = endless(ctx, b'GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n' % ctx.port, lines, 200 * MB)
    ctx.note('%.1f MB sent before the server stopped reading; answer %d' % (sent / MB, status))
    ctx.expect(sent < 200 * MB, 'the server stops reading 200 MB of headers')


def row_chunked(ctx):
    """A chunked body of 200 MB."""
    chunk = b'10000\r\n' + b'c' * 65536 + b'\r\n'
    sent, status = endless(ctx, b'POST /api/queue HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n'
                           b'Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n' % ctx.port,
                           chunk, 200 * MB)
    ctx.note('%.1f MB sent before the server stopped reading; answer %d' % (sent / MB, status))
    ctx.expect(status in (411, 413), 'a chunked body is refused (411, or 413 past the limit)')
    ctx.expect(sent < 200 * MB, 'the server stops reading a 200 MB chunked body')


def row_no_length(ctx):
    """A POST of 200 MB with no length at all."""
    sent, status = endless(ctx, b'POST /api/queue HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n'
                           b'Content-Type: application/json\r\n\r\n' % ctx.port, b'd' * 65536, 200 * MB)
    ctx.note('%.1f MB sent before the server stopped reading; answer %d' % (sent / MB, status))
    ctx.expect(sent < 200 * MB, 'the server stops reading a body without a length')
    ctx.expect(status in (400, 411), 'a POST without a length is refused')


def drip(port, stop, source, lines_sent):
    while not stop.is_set():
        s = None
        try:
            s = connect(port, source)
            s.sendall(b'GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n' % port)
            while not stop.wait(4.0):
                s.sendall(b'X-Drip: 1\r\n')
                lines_sent[0] += 1
        except OSError:
            pass
        finally:
            if s:
                s.close()
        stop.wait(0.1)


def row_slow(ctx):
    """64 clients sending a header line every 4 s, for 14 s, each starting
    again when the server lets it go; a guest asks every half second."""
    stop, lines = threading.Event(), [0]
    clients = [threading.Thread(target=drip, args=(ctx.port, stop, '127.0.0.%d' % (2 + i), lines))
               for i in range(64)]
    for t in clients:
        t.start()
    time.sleep(1.0)
    answers, worst, end = [], 0.0, time.monotonic() + 13
    while time.monotonic() < end:
        status, seconds, _ = ctx.guest.ask()
        answers.append(status)
        worst = max(worst, seconds)
        time.sleep(0.5)
    stop.set()
    for t in clients:
        t.join()
    ok = answers.count(200)
    ctx.note('%d drip lines sent; guest: %d of %d answered, the slowest in %.2f s' % (lines[0], ok, len(answers), worst))
    ctx.expect(ok == len(answers) and worst < 2, 'every guest answered within 2 s while 64 clients drip')


def row_rebinding(ctx):
    """DNS rebinding: a page of evil.example whose name now points here."""
    evil = 'evil.example:%d' % ctx.port
    read, _, _ = ctx.guest.ask(host=evil)
    change, _, _ = ctx.guest.ask('POST', '/api/queue', {'song': 0, 'singer': 'Rebound'}, host=evil,
                                 origin='http://' + evil)
    page, _, _ = ctx.guest.ask(path='/', host=evil)
    own, _, _ = ctx.guest.ask(host='localhost:%d' % ctx.port)
    ctx.note('evil.example: read %d, change %d, page %d; localhost %d' % (read, change, page, own))
    ctx.expect(read == change == page == 421, 'a foreign Host is refused (421) for reads, pages and changes')
    ctx.expect(own == 200, 'localhost with the port is served')


def queue(guest, singer, song=0):
    status, _, body = guest.ask('POST', '/api/queue', {'song': song, 'singer': singer})
    return status, (json.loads(body).get('entry') if status == 201 else None)


def row_names(ctx):
    """One guest under 60 names; then a name another guest holds."""
    attacker = Guest(ctx.port, '/api/state')
    statuses = [queue(attacker, 'Name %d' % i)[0] for i in range(60)]
    alice = Guest(ctx.port, '/api/state')
    mine = queue(alice, 'Alice')[0]
    taken = queue(attacker, 'Alice')[0]
    host_state = json.loads(attacker.ask()[2])
    waiting = len(host_state['mine'])
    ctx.note('201 for %d of 60 names, then %s; Alice %d; the attacker as Alice %d; %d waiting of theirs'
             % (statuses.count(201), sorted(set(statuses) - {201}), mine, taken, waiting))
    ctx.expect(waiting <= 5 and statuses.count(201) == 5, 'one guest has at most 5 songs waiting')
    ctx.expect(mine == 201 and taken == 409, 'a name held by another guest is refused (409)')
    for e in host_state['mine']:
        attacker.ask('DELETE', '/api/queue/%d' % e)


def row_emptied(ctx):
    """1,000 songs added and taken back, each under a new name."""
    guest = Guest(ctx.port, '/api/state')
    for i in range(1000):
        status, entry = queue(guest, 'Gone %d' % i)
        if status == 201:
            guest.ask('DELETE', '/api/queue/%d' % entry)
    state = json.loads(guest.ask()[2])
    ctx.note('%d singers left in the state (%d bytes)' % (len(state['singers']), len(json.dumps(state))))
    ctx.expect(not any(s['name'].startswith('Gone ') for s in state['singers']),
               'singers with nothing waiting are dropped')


ROW8 = {'U+202E': 'Bob\u202eevil', 'U+2066': 'Bob\u2066x', 'U+200B': 'Bo\u200bb', 'U+FEFF': '\ufeffBob',
        'U+00A0 only': '\u00a0\u00a0', 'U+3000 only': '\u3000', 'lone U+0301': '\u0301Bob',
        'U+0301 after a space': 'Bob \u0301', 'marks only': '\u0301\u0302'}


def row_text(ctx):
    """Names no person can see as they are."""
    guest = Guest(ctx.port, '/api/state')
    answers = {what: queue(guest, name)[0] for what, name in ROW8.items()}
    ctx.note(', '.join('%s %d' % kv for kv in answers.items()))
    ctx.expect(all(a == 400 for a in answers.values()), 'each such name is refused with 400')


ROWS = {'idle': row_idle, 'bomb': row_bomb, 'long_line': row_long_line, 'headers': row_headers,
        'chunked': row_chunked, 'no_length': row_no_length, 'slow': row_slow, 'rebinding': row_rebinding,
        'names': row_names, 'emptied': row_emptied, 'text': row_text}
# The brotli bomb: built once by the caller (brotli of 1 GB of zeros), else
# a stand-in of the same size.
BOMB = b'\x00' * 841


class Context:
    def __init__(self, args, watch):
        self.port, self.watch, self.window = args.port, watch, args.window
        self.guest = Guest(args.port, args.guest)
        self.row, self.notes = '', []

    def note(self, text):
        self.notes.append(text)

    def expect(self, ok, what):
        if not ok:
            failures.append('%s: %s' % (self.row, what))


def window_answers(window):
    if not window:
        return True
    try:
        return subprocess.run(['xdotool', 'getwindowname', window], capture_output=True, timeout=5).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def main():
    global BOMB
    parser = argparse.ArgumentParser()
    parser.add_argument('port', type=int)
    parser.add_argument('pid', type=int)
    parser.add_argument('--window')
    parser.add_argument('--rows', default=','.join(ROWS))
    parser.add_argument('--guest', default='/api/state')
    parser.add_argument('--bomb')
    parser.add_argument('--report')
    parser.add_argument('--memory-mb', type=float, default=16.0)
    parser.add_argument('--files', type=int, default=0, help='the most open files the server may add')
    args = parser.parse_args()
    if args.bomb:
        with open(args.bomb, 'rb') as f:
            BOMB = f.read()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))  # the attacker's own 1,100 sockets
    report = []
    for name in args.rows.split(','):
        with Watch(args.pid) as watch:
            ctx = Context(args, watch)
            ctx.row = name
            ROWS[name](ctx)
            time.sleep(0.3)
        alive = watch.alive()
        answers = alive and window_answers(args.window)
        ctx.expect(alive, 'the player lives')
        ctx.expect(answers, 'the window answers')
        ctx.expect(watch.grown_mb() <= args.memory_mb, 'memory grew by at most %.0f MB' % args.memory_mb)
        if args.files:
            ctx.expect(watch.fds_max - watch.fds_base <= args.files, 'at most %d more open files' % args.files)
        line = ('%-10s memory %+.1f MB (peak %.1f MB), open files %d -> peak %d, %s; %s'
                % (name, watch.grown_mb(), watch.rss_max / 1024.0, watch.fds_base, watch.fds_max,
                   'alive' if alive else 'DEAD', '; '.join(ctx.notes)))
        print(line, flush=True)
        report.append(line)
        if not alive:
            break
    if args.report:
        with open(args.report, 'w') as f:
            f.write('\n'.join(report) + '\n')
    for f in failures:
        print('FAIL: ' + f)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
