#!/usr/bin/python3
"""Times the program's start-up cases and sets the compressed round trip beside Python's zlib.

    bench/selftest_duration.py BUILD/src/quarvel [--runs N]

Runs `quarvel --exit --duration=true` N times (median per case), then deflates at level 9 and
inflates the very bytes the round-trip case writes: the eleven seeded runs of equal bytes as
little-endian 32-bit words (the C library's generator, called through ctypes, makes the same data)
and the 10,000,000-character string behind its 32-bit length. Use a Release build.
"""

import argparse
import ctypes
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

ROUND_TRIP = "Binary file compressed round trip test"
CASES = [(12345, 1000), (67890, 5000), (24680, 10000), (13579, 50000), (98765, 100000),
         (11111, 250000), (22222, 500000), (33333, 750000), (44444, 1000000),
         (55555, 2000000), (55555, 20000000)]


def case_durations(program):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        out = subprocess.run([program, "--exit", "--duration=true", "--no-colors"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if "Status: SUCCESS!" not in out.stdout:
        sys.exit("the self-tests failed:\n" + out.stdout)
    durations = {}
    for line in out.stdout.splitlines():
        m = re.match(r"^([0-9.]+) s: (.+)$", line)
        if m:
            durations[m.group(2)] = float(m.group(1))
    return durations


def round_trip_payloads():
    libc = ctypes.CDLL("libc.so.6")
    payloads = []
    for seed, length in CASES:
        libc.srand(seed)
        data = bytearray(length)
        i = 0
        while i < length:
            v = libc.rand()
            n = min(libc.rand() % 16, length - i)
            data[i:i + n] = bytes([v & 0xFF]) * n
            i += n
        words = bytearray(length)
        # Each word is written big-endian-assembled and stored little-endian: its bytes reversed.
        for k in range(4):
            words[k::4] = data[3 - k::4]
        payloads.append(bytes(words))
    big = 10000000
    payloads.append(big.to_bytes(4, "little") + b"A" * big)
    return payloads


def python_round_trip(payloads):
    start = time.perf_counter()
    for p in payloads:
        if zlib.decompress(zlib.compress(p, 9)) != p:
            sys.exit("zlib round trip failed")
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    runs = [case_durations(args.program) for _ in range(args.runs)]
    payloads = round_trip_payloads()
    python = statistics.median(python_round_trip(payloads) for _ in range(args.runs))

    names = sorted(runs[0], key=lambda n: -statistics.median(r.get(n, 0.0) for r in runs))
    for name in names:
        print(f"{statistics.median(r.get(name, 0.0) for r in runs) * 1000:10.1f} ms  {name}")
    ours = statistics.median(r[ROUND_TRIP] for r in runs)
    print(f"\nround trip {ours * 1000:.1f} ms, Python zlib level 9 + decompress {python * 1000:.1f} ms "
          f"({sum(map(len, payloads)) / 1e6:.1f} MB): ratio {ours / python:.2f} (goal 1.3)")


if __name__ == "__main__":
    main()
