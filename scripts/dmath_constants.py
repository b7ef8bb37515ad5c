#!/usr/bin/env python3
"""Prints the constants of engine/src/base/dmath.cpp (needs python3-mpmath).

Every constant there is a double or a pair of doubles (hi + lo) derived here at high precision,
so anyone can check or regenerate them. Run: python3 scripts/dmath_constants.py
"""
from mpmath import mp, mpf, pi, atan, log, floor, ldexp

mp.prec = 2000


def dd(x):
    hi = float(x)
    lo = float(x - mpf(hi))
    return hi, lo


def chop(x, bits):
    """x rounded down to `bits` significant bits (so small integer multiples stay exact)."""
    e = int(floor(mp.log(abs(x), 2)))
    scale = mpf(2) ** (bits - 1 - e)
    return float(floor(x * scale) / scale)


def show(name, v):
    print(f"{name} = {v!r} ({float(v).hex()})")


# pi/2 in four pieces: three of 33 bits (n * piece is exact for n < 2^20) and a rounded tail.
rest = pi / 2
for i in range(1, 4):
    p = chop(rest, 33)
    show(f"kPio2_{i}", p)
    rest -= mpf(p)
show("kPio2_4", float(rest))
show("kInvPio2", float(2 / pi))

for name, v in [("kPi", pi), ("kPio2", pi / 2), ("kRadPerDeg", pi / 180), ("kDegPerRad", 180 / pi),
                ("kLn2", log(2))]:
    hi, lo = dd(v)
    print(f"{name}: hi {hi!r} ({hi.hex()}), lo {lo!r} ({lo.hex()})")

# ln 2 with 32 significant bits, so k * hi is exact for |k| < 2^21.
h = chop(log(2), 32)
show("kLn2Hi32", h)
show("kLn2Lo32", float(log(2) - mpf(h)))
show("kInvLn2", float(1 / log(2)))

for k in range(1, 8):
    hi, lo = dd(atan(mpf(k) / 8))
    print(f"atan({k}/8): hi {hi!r} ({hi.hex()}), lo {lo!r} ({lo.hex()})")

# 2/pi as 32-bit words, most significant first, for the reduction of huge arguments.
words = []
v = 2 / pi
for i in range(40):
    v *= 2 ** 32
    w = int(floor(v))
    words.append(w)
    v -= w
print("k2OverPi words:")
for i in range(0, len(words), 6):
    print("    " + " ".join(f"0x{w:08x}," for w in words[i:i + 6]))

# sin and cos of whole degrees 0..45 (hi, lo), for the degree kernels.
print("kWholeDegrees {sin hi, sin lo, cos hi, cos lo}:")
for k in range(46):
    s = mp.sin(k * pi / 180)
    c = mp.cos(k * pi / 180)
    sh, sl = dd(s)
    ch, cl = dd(c)
    print(f"    {{{sh.hex()}, {sl.hex()}, {ch.hex()}, {cl.hex()}}},  // {k}")

# log(j/64) for j = 45..91 (hi, lo), for the logarithm kernel.
print("kLogSixtyFourths {hi, lo}:")
for j in range(45, 92):
    hi, lo = dd(log(mpf(j) / 64))
    print(f"    {{{hi.hex()}, {lo.hex()}}},  // {j}/64")
