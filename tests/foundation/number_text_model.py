#!/usr/bin/env python3
"""Independent model of the number-to-text rules, for the NumberToText sweep test.

Usage: number_text_model.py VALUES OUT
VALUES holds little-endian IEEE doubles; OUT receives one text per value, one a line.

The model writes the digits into a text with a spare leading '0', rounds on the text
(carrying through '9's and over the '.'), then trims, as the rules are worded; the C++
side works on a digit array, so the two share no code.
"""
import math
import multiprocessing
import os
import sys
from array import array

LOG10_2 = 0.301029995663981
PRECISION = 15


def pow10(n):
    p, b = 1.0, 10.0
    while n:
        if n & 1:
            p *= b
        b *= b
        n >>= 1
    return p


POWERS = [pow10(n) for n in range(400)]


def scale(n, x):
    if n >= 0:
        return x * (POWERS[n] if n < 400 else pow10(n))
    n = -n
    return x / (POWERS[n] if n < 400 else pow10(n))


def scale_for_digits(x, d):
    if -d > 300:
        return scale(-d - 300, scale(300, x))
    return scale(-d, x)


def round_half_away(v):
    return int(math.trunc(v - 0.5 if v < 0 else v + 0.5))


def number_to_text(x):
    if x != x:
        return "NaN"
    if x == math.inf:
        return "Infinity"
    if x == -math.inf:
        return "-Infinity"
    if -2147483648.0 < x <= 2147483647.0 and x == math.trunc(x):
        return str(int(x))
    sign = ""
    if x < 0:
        sign = "-"
        x = -x
    _, e2 = math.frexp(x)
    d = round_half_away((e2 - 1) * LOG10_2)
    t = scale_for_digits(x, d)
    for _ in range(4):
        whole = math.trunc(t)
        if whole == 0:
            d -= 1
        elif whole >= 10:
            d += 1
        else:
            break
        t = scale_for_digits(x, d)
    digits = []
    for _ in range(PRECISION + 1):
        dig = int(t)
        digits.append(dig)
        t = (t - dig) * 10
    sig = [chr(48 + v) for v in digits[:PRECISION]]
    if -5 <= d <= -1:
        layout = 1
        text = ["0", "0", "."] + ["0"] * (-d - 1) + sig
    elif 0 <= d <= PRECISION - 1:
        layout = 2
        text = ["0"] + sig[: d + 1] + ["."] + sig[d + 1:]
    else:
        layout = 3
        text = [sig[0], "."] + sig[1:]
    if digits[PRECISION] >= 5:
        i = len(text) - 1
        while i >= 0:
            if text[i] == ".":
                i -= 1
                continue
            if text[i] == "9":
                text[i] = "0"
                i -= 1
                continue
            text[i] = chr(ord(text[i]) + 1)
            break
        if i < 0:
            # Only the exponential layout has no spare digit to carry into.
            text = ["1", "."] + ["0"] * (PRECISION - 1)
            d += 1
    if layout != 3 and text[0] == "0" and text[1] != ".":
        text = text[1:]
    s = "".join(text)
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    if layout == 3:
        s += "e" + ("+" if d > 0 else "") + str(d)
    return sign + s


def convert(chunk):
    return "\n".join(number_to_text(v) for v in chunk)


def main():
    values = array("d")
    with open(sys.argv[1], "rb") as f:
        values.frombytes(f.read())
    if sys.byteorder != "little":
        values.byteswap()
    workers = max(1, min(16, os.cpu_count() or 1))
    step = max(1, (len(values) + workers * 4 - 1) // (workers * 4))
    chunks = [values[i:i + step] for i in range(0, len(values), step)]
    with multiprocessing.Pool(workers) as pool:
        parts = pool.map(convert, chunks)
    with open(sys.argv[2], "w", encoding="ascii") as out:
        for part in parts:
            if part:
                out.write(part)
                out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
