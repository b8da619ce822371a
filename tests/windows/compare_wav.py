#!/usr/bin/env python3
"""Compares two 32-bit float WAV files sample by sample.

usage: compare_wav.py A.wav B.wav [TOLERANCE]
Exits 0 when both have the same shape and every sample differs by at most
TOLERANCE (0: bit for bit); prints the largest difference otherwise.
"""
import array
import struct
import sys


def samples(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    position, fmt, body = 12, None, None
    while position + 8 <= len(data):
        chunk, size = struct.unpack_from("<4sI", data, position)
        content = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", content)
        elif chunk == b"data":
            body = content
        position += 8 + size + (size & 1)
    if fmt is None or body is None or fmt[5] != 32:
        sys.exit(f"{path}: not a 32-bit float WAV file")
    values = array.array("f")
    values.frombytes(body[:len(body) // 4 * 4])
    return fmt[1], fmt[2], values


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    tolerance = float(sys.argv[3]) if len(sys.argv) == 4 else 0.0
    a, b = samples(sys.argv[1]), samples(sys.argv[2])
    if a[:2] != b[:2] or len(a[2]) != len(b[2]):
        sys.exit(f"shapes differ: {a[:2]} {len(a[2])} samples, {b[:2]} {len(b[2])} samples")
    if a[2].tobytes() == b[2].tobytes():
        return
    worst, where = max((abs(x - y), i) for i, (x, y) in enumerate(zip(a[2], b[2])))
    differing = sum(1 for x, y in zip(a[2], b[2]) if x != y)
    print(f"{differing} of {len(a[2])} samples differ, largest {worst:.3g} at sample {where}")
    if worst > tolerance or worst != worst:
        sys.exit(1)


main()
