#!/usr/bin/env python3
"""Browser mode against hostile local clients: the program's memory after a
chunked body whose chunk-size line never ends, and the time of a normal call
beside clients that send their bodies a byte per second.

The measurement: starts kelmira --serve with a fresh HOME and reads the
address line (port and token) it prints.

1. Memory. Reads the program's resident memory (VmRSS, and the peak VmHWM)
   from /proc, then sends --mb megabytes of a call whose chunked body has a
   chunk-size line that never ends ("1" and then "0" after "0"), with the
   token; the program answers and closes the connection, so the bytes go out
   on as many connections as it takes. Reads the memory again once the last
   connection has closed. The bytes counted are those the kernel took from
   this script, so they include what sat in socket buffers when a connection
   was closed.

2. Slow clients. Opens --slow connections that each send a call's head with
   the token and a Content-Length of 64, and then one body byte per second
   from a thread of their own. Beside them, times --calls calls of
   GetAppInfo, one every --pause seconds, each on a new connection, from the
   connect to the last byte of the answer; prints the median and the slowest.

Runs in a network namespace of its own (through isolated_run beside the
program, when it is there), so that a copy of kelmira running elsewhere does
not hold the single-instance lock.

Usage: bench/browser_server_bench.py [--kelmira build/shell/kelmira] [--mb 300]
       [--slow 16] [--calls 20] [--pause 0.1]
"""

import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ADDRESS = re.compile(rb"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})")


def memory_kb(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                fields[name] = int(value.split()[0])
    return fields


def head(port, token, framing):
    return (f"POST /api/call/GetAppInfo HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
            f"Authorization: Bearer {token}\r\nContent-Type: application/json\r\n{framing}\r\n\r\n").encode()


def endless_chunk_line(port, token, total):
    """Sends `total` bytes; returns (connections, answers seen, status lines)."""
    block = b"0" * 65536
    sent = 0
    connections = 0
    statuses = {}
    while sent < total:
        connections += 1
        s = socket.create_connection(("127.0.0.1", port))
        s.settimeout(30)
        reply = b""
        try:
            s.sendall(head(port, token, "Transfer-Encoding: chunked") + b"1")
            while sent < total:
                sent += s.send(block)
        except OSError:
            pass
        try:
            s.settimeout(5)
            while True:
                part = s.recv(65536)
                if not part:
                    break
                reply += part
        except OSError:
            pass
        s.close()
        status = reply.split(b"\r\n", 1)[0].decode(errors="replace") or "(no answer)"
        statuses[status] = statuses.get(status, 0) + 1
    return sent, connections, statuses


def timed_call(port, token):
    started = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(60)
    s.sendall(head(port, token, "Content-Length: 2") + b"[]")
    reply = b""
    while b"\r\n\r\n" not in reply:
        part = s.recv(65536)
        if not part:
            break
        reply += part
    head_text, _, body = reply.partition(b"\r\n\r\n")
    length = int(re.search(rb"(?i)content-length: (\d+)", head_text).group(1))
    while len(body) < length:
        part = s.recv(65536)
        if not part:
            break
        body += part
    elapsed = (time.monotonic() - started) * 1000
    s.close()
    if not head_text.startswith(b"HTTP/1.1 200 ") or b'"result"' not in body:
        raise RuntimeError(f"unexpected answer: {reply[:200]!r}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelmira", default="build/shell/kelmira")
    parser.add_argument("--mb", type=int, default=300)
    parser.add_argument("--slow", type=int, default=16)
    parser.add_argument("--calls", type=int, default=20)
    parser.add_argument("--pause", type=float, default=0.1)
    args = parser.parse_args()

    isolated = os.path.join(os.path.dirname(os.path.abspath(args.kelmira)), "isolated_run")
    if os.environ.get("KELMIRA_BENCH_ISOLATED") is None and os.access(isolated, os.X_OK):
        os.environ["KELMIRA_BENCH_ISOLATED"] = "1"
        os.execv(isolated, [isolated, sys.executable] + sys.argv)

    home = tempfile.mkdtemp(prefix="kelmira-bench-")
    program = subprocess.Popen([args.kelmira, "--serve"], env={"HOME": home, "PATH": os.environ["PATH"]},
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        line = program.stdout.readline()
        match = ADDRESS.search(line)
        if match is None:
            sys.exit(f"no address line from kelmira: {line!r}")
        port, token = int(match.group(1)), match.group(2).decode()
        # The start's own work (the monthly backup) settles first.
        timed_call(port, token)
        time.sleep(2)

        before = memory_kb(program.pid)
        sent, connections, statuses = endless_chunk_line(port, token, args.mb * 1000 * 1000)
        time.sleep(3)  # the last connection's close
        after = memory_kb(program.pid)
        print(f"endless chunk-size line: {sent / 1e6:.0f} MB sent on {connections} connections; answers: "
              + ", ".join(f"{n}x {s}" for s, n in sorted(statuses.items())))
        print(f"  resident memory before {before['VmRSS'] / 1024:.1f} MB, after {after['VmRSS'] / 1024:.1f} MB "
              f"(growth {(after['VmRSS'] - before['VmRSS']) / 1024:.1f} MB); peak before {before['VmHWM'] / 1024:.1f} MB, "
              f"after {after['VmHWM'] / 1024:.1f} MB")

        stop = threading.Event()
        slow = []
        for _ in range(args.slow):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(head(port, token, "Content-Length: 64") + b"[")
            slow.append(s)

        def trickle():
            while not stop.wait(1.0):
                for s in slow:
                    try:
                        s.send(b"1")
                    except OSError:
                        pass

        trickler = threading.Thread(target=trickle)
        trickler.start()
        times = []
        try:
            for _ in range(args.calls):
                times.append(timed_call(port, token))
                time.sleep(args.pause)
        finally:
            stop.set()
            trickler.join()
        answered = 0
        for s in slow:
            s.setblocking(False)
            try:
                answered += 1 if s.recv(1) else 0
            except BlockingIOError:
                pass
            s.close()
        print(f"calls beside {args.slow} clients sending a body byte per second: median "
              f"{statistics.median(times):.2f} ms, slowest {max(times):.2f} ms (n={len(times)}); "
              f"slow clients answered meanwhile: {answered}")
    finally:
        program.terminate()
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
        subprocess.run(["rm", "-rf", home], check=False)


if __name__ == "__main__":
    main()
