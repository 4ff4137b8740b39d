#!/usr/bin/python3
"""Writes tests/data/pubkey/mp-arith.txt: known answers for the big-integer
arithmetic, computed with Python's integers. Run once; the output is
committed. Deterministic (fixed seed).

Division cases where the quotient estimate must be corrected by adding the
divisor back are found with a model of long division on 32-bit words that
reports the correction, so the file is known to contain them."""

import random
import sys

OUT = "tests/data/pubkey/mp-arith.txt"
rng = random.Random(20261101)
cases = []


def hexs(x):
    h = format(abs(x), "x")
    return h if len(h) % 2 == 0 else "0" + h


def add(op, comment, **fields):
    cases.append((op, comment, fields))


def signed(name, x, out):
    out[name] = hexs(x)
    if x < 0:
        out["Neg" + name] = "1"


def case(op, comment, operands, results, extra=None):
    f = {}
    for k, v in operands.items():
        signed(k, v, f)
    if extra:
        f.update(extra)
    for k, v in results.items():
        signed(k, v, f)
    add(op, comment, **f)


def tdiv(a, d):
    q = abs(a) // abs(d)
    if (a < 0) != (d < 0):
        q = -q
    return q, a - q * d


def words_of(x):
    w = []
    while x:
        w.append(x & 0xFFFFFFFF)
        x >>= 32
    return w


def needs_add_back(a, d):
    """Long division of a by d on 32-bit words (quotient digits estimated
    from the top two words and corrected with the second divisor word);
    True when some digit still had to be corrected by adding back."""
    vw = words_of(d)
    n = len(vw)
    if n < 2 or a < d:
        return False
    s = 32 - d.bit_length() % 32 if d.bit_length() % 32 else 0
    v = words_of(d << s)
    u = words_of(a << s)
    u += [0] * (len(words_of(a)) + 1 - len(u))
    b = 1 << 32
    added_back = False
    for j in range(len(u) - n - 1, -1, -1):
        top = u[j + n] * b + u[j + n - 1]
        qhat, rhat = divmod(top, v[n - 1])
        while qhat >= b or qhat * v[n - 2] > rhat * b + u[j + n - 2]:
            qhat -= 1
            rhat += v[n - 1]
            if rhat >= b:
                break
        window = sum(u[j + i] << (32 * i) for i in range(n + 1))
        vv = sum(v[i] << (32 * i) for i in range(n))
        diff = window - qhat * vv
        if diff < 0:
            added_back = True
            qhat -= 1
            diff += vv
        for i in range(n + 1):
            u[j + i] = (diff >> (32 * i)) & 0xFFFFFFFF
    return added_back


def edge_word():
    return rng.choice([0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, rng.getrandbits(32)])


def structured(words):
    x = 0
    for _ in range(words):
        x = (x << 32) | edge_word()
    return x | (1 << (32 * words - 1 - rng.randrange(3)))


# Sums and differences: carries and borrows through words of all ones.
ones = lambda k: (1 << (32 * k)) - 1
for a, b, why in [
    (ones(4), 1, "four words of all ones, and one"),
    (1 << 128, 1, "one above four zero words, and one"),
    (ones(2), ones(2), "two words of all ones, twice"),
    (-5, 5, "opposite values"),
    (5, 7, "five and seven"),
    (-(1 << 64), ones(2), "-2^64 and 2^64 - 1"),
    (structured(9), -structured(5), "mixed signs, mixed sizes"),
]:
    case("add", why, {"A": a, "B": b}, {"R": a + b})
    case("sub", why, {"A": a, "B": b}, {"R": a - b})

# Products and squares.
for a, b, why in [
    (ones(8), ones(8), "all-ones words"),
    (ones(1), ones(5), "one word by five"),
    (-structured(17), structured(33), "negative by positive"),
    (structured(64), structured(64), "2048 by 2048 bits"),
]:
    case("mul", why, {"A": a, "B": b}, {"R": a * b})
    case("sqr", why, {"A": a}, {"R": a * a})

# Truncated division.
found = 0
while found < 6:
    n = rng.randrange(2, 6)
    d = structured(n)
    q = structured(rng.randrange(1, 4))
    a = q * d + rng.randrange(d)
    if needs_add_back(a, d):
        found += 1
        qq, rr = tdiv(a, d)
        case("divmod", "the quotient estimate is one too large: the divisor is added back",
             {"A": a, "B": d}, {"Q": qq, "R": rr})
# A constructed one: 3 * 2^95 by 2^95 + 1 (estimate 3, true quotient 2).
a, d = 3 << 95, (1 << 95) + 1
assert needs_add_back(a, d)
case("divmod", "estimate 3 from the top words, quotient 2", {"A": a, "B": d}, {"Q": 2, "R": a - 2 * d})
for a, d, why in [
    (-7, 2, "negative dividend: the remainder keeps its sign"),
    (7, -2, "negative divisor"),
    (-7, -2, "both negative"),
    (structured(6), (1 << 63) | 12345, "divisor of exactly 64 bits"),
    (structured(6), (1 << 64) - 1, "divisor of 64 bits, all ones"),
    (structured(40), structured(1), "one-word divisor"),
    (structured(3), structured(5), "divisor larger than the dividend"),
    (structured(74), structured(37), "74 words by 37"),
]:
    qq, rr = tdiv(a, d)
    case("divmod", why, {"A": a, "B": d}, {"Q": qq, "R": rr})

# Shifts.
for a, n, why in [(structured(3), 0, "by nothing"), (structured(3), 31, "within a word"),
                  (structured(3), 32, "by a word"), (structured(3), 33, "past a word"),
                  (-structured(5), 1000, "far, negative")]:
    case("shl", why, {"A": a}, {"R": -((-a) << n) if a < 0 else a << n}, {"N": str(n)})
    case("shr", why, {"A": a}, {"R": -((-a) >> n) if a < 0 else a >> n}, {"N": str(n)})

# Greatest common divisor and least common multiple.
def gcd(a, b):
    while b:
        a, b = b, a % b
    return abs(a)

for a, b, why in [(12, 18, "small"), (0, 5, "zero and five"), (structured(8) << 70, structured(8) << 33, "common powers of two"),
                  (structured(20) * 977, structured(15) * 977, "a common prime factor")]:
    case("gcd", why, {"A": a, "B": b}, {"R": gcd(a, b)})
    case("lcm", why, {"A": a, "B": b}, {"R": a * b // gcd(a, b) if a and b else 0})

# Modular inverses.
for a, m, why in [(3, 7, "small"), (2, 4, "none: common factor 2"), (structured(16), (1 << 1024) - 105, "1024-bit modulus"),
                  (structured(5) * 3, 3 * structured(5), "none: common factor 3")]:
    g = gcd(a, m)
    case("modinv", why, {"A": a, "M": m}, {"R": pow(a, -1, m) if g == 1 else 0})


# Modular exponentiation.
def odd(words, top=True):
    m = structured(words) | 1
    if not top:
        m &= ~(1 << (32 * words - 1))
        m |= 1 << (32 * words - 2)
    return m


def exp_of(bits):
    return rng.getrandbits(bits) | (1 << (bits - 1))


pow_cases = [
    (3, 0, 7, "zero exponent"),
    (3, 0, 1, "zero exponent, modulus one"),
    (5, exp_of(100), 1, "modulus one"),
    (0, exp_of(300), odd(8), "zero base"),
    (structured(16) + odd(16), exp_of(1024), odd(16), "base above the modulus"),
    (-structured(4), exp_of(200), odd(8), "negative base"),
    (structured(4), 65537, odd(32), "public exponent, windows of one bit"),
    (structured(4), exp_of(17), odd(8), "17-bit exponent: one-bit windows"),
    (structured(4), exp_of(18), odd(8), "18-bit exponent: three-bit windows"),
    (structured(4), exp_of(127), odd(8), "127 bits"),
    (structured(4), exp_of(128), odd(8), "128 bits: four-bit windows"),
    (structured(4), exp_of(255), odd(8), "255 bits"),
    (structured(4), exp_of(256), odd(8), "256 bits: five-bit windows"),
    (structured(15), exp_of(512), odd(16), "512-bit modulus and exponent"),
    (structured(31), exp_of(1024), odd(32), "1024-bit modulus and exponent"),
    (structured(31), exp_of(1023), odd(32, top=False), "1023-bit odd modulus: top bit of its top word clear"),
    (structured(63), exp_of(2048), odd(64), "2048-bit modulus and exponent"),
    (structured(63), exp_of(160), odd(64), "2048-bit modulus, 160-bit exponent"),
    (structured(149), exp_of(64), odd(150), "4800-bit modulus: the largest"),
    (structured(2), exp_of(300), ((structured(3) >> 32) << 32) | 1, "modulus whose low word is 1"),
    (2, exp_of(40), 3, "one-word modulus 3"),
    (structured(8), exp_of(300), structured(8) & ~1, "even modulus"),
    (structured(8), exp_of(40), structured(8) << 35, "even modulus with low zero words"),
    (structured(63), exp_of(1024), structured(64) & ~1, "2048-bit even modulus"),
    (7, exp_of(20), 2, "modulus two"),
]
for g, e, m, why in pow_cases:
    case("modexp", why, {"A": g, "E": e, "M": m}, {"R": pow(g, e, m)})

with open(OUT, "w") as f:
    f.write("""# Known answers for the big-integer arithmetic, computed with Python's
# integers by scripts/make-mp-vectors.py (run once, fixed seed).
#
# Op: add, sub, mul, sqr, divmod, shl, shr, gcd, lcm, modinv or modexp.
# A, B: operands; M: modulus; E: exponent; N: shift count (decimal).
# R: result; Q: quotient (divmod, whose R is the remainder).
# Values are big-endian magnitudes; NegA, NegB, NegR and NegQ (1) mark
# negative ones. divmod truncates: the remainder has the dividend's sign.
# modinv gives R = 0 when there is no inverse. modexp takes any base and
# gives the residue in [0, M).
""")
    for op, comment, fields in cases:
        f.write("\n# %s\nOp = %s\n" % (comment, op))
        for k, v in fields.items():
            f.write("%s = %s\n" % (k, v))
print("%d cases written to %s" % (len(cases), OUT), file=sys.stderr)
