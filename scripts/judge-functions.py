#!/usr/bin/python3
"""Judges every function of the formula language against mpmath, region by region.

Usage: scripts/judge-functions.py [--points N] [--only NAME,...] [--cli PATH] [--seed S]

For each function: N random points (half uniform over |Re z|, |Im z| <= 1e6, half with parts
of log-uniform size 1e-3 ... 1e6 and random signs), plus the edges of the box that the
function's row of `chromaplane-cli functions` states (the Range column), each evaluated by
`chromaplane-cli eval` (the scalar path, which every engine reproduces) and by mpmath at 30
digits (plus as many as the parts span decades). Python3-mpmath (Debian) only; neither the build nor the tests run this script.

A point inside the stated box must be within the stated relative error |f - exact|/|exact|
(an exact value beyond the double range must come back as an infinity whose parts have the
signs of the exact value's parts, one below 1e-300 as a number below 1e-300). Outside the
box a finite result must still be within the error, an infinite one must have the exact
value's phase, and NaN is allowed. The report gives, per function and region, the number of
points, the largest error of the finite results, and the failures.
"""
import argparse
import math
import random
import subprocess
import sys

import mpmath as mp

mp.mp.dps = 30
I = mp.mpc(0, 1)
BIG = 1e6

# name: (reference, error promised, inside(re, im), edge points). The error is relative,
# |f - exact|/|exact|; for the functions in MIXED it is |f - exact|/max(1, |exact|), absolute
# where the value is small (their formulas take a logarithm of a number next to 1). A
# promise may be a function of z: for asin and acos beyond the unit box it grows with |z|².
EVERYWHERE = (lambda x, y: True)


def box(limit):
    return lambda x, y: abs(x) <= limit and abs(y) <= limit


def edges(limit):
    pts = []
    for s in (1, -1):
        for t in (1, -1):
            pts += [(s * limit, t * limit), (s * limit, t * 0.5), (s * 0.5, t * limit),
                    (s * limit, t * limit * 0.999), (s * limit * 0.37, t * limit)]
    return pts


HUGE_EDGES = edges(1e300) + edges(1e100) + edges(1e-300) + edges(1e15)


def real_overflow(f):
    return f


def asin_formula(z):
    return -I * mp.log(mp.sqrt(1 - z * z) + I * z)


def acos_formula(z):
    return -I * mp.log(z - I * mp.sqrt(1 - z * z))


def atan_formula(z):
    return I / 2 * mp.log((I + z) / (I - z))


MIXED = {"log", "asin", "acos", "atan"}


def cancelling(x, y):
    return 1e-15 * max(1.0, x * x + y * y)


def zeta_reference(s):
    """mp.zeta, but for |Re s| >= 19 by the direct sum (up to 60 terms, below 1e-35)
    and the functional equation: mpmath's own takes a second a point far up those half-planes."""
    def direct(u):
        # Terms past k^-Re u < 1e-40 do not count.
        n = min(60, 1 + int(10 ** (40 / float(u.real))))
        return mp.fsum(mp.power(k, -u) for k in range(1, n + 1))

    if s.real >= 20:
        return direct(s)
    if s.real <= -19:
        u = 1 - s
        zu = direct(u)
        return (mp.power(2, s) * mp.power(mp.pi, s - 1) * mp.sinpi(s / 2) * mp.gamma(u) * zu)
    return mp.zeta(s)


def zeta_inside(x, y):
    # The NaN band is outside; the rest of |parts| <= 1e15 is inside.
    if -19 < x < 20 and abs(y) > 100:
        return False
    return abs(x) <= 1e15 and abs(y) <= 1e15


def erf_inside(x, y):
    return abs(x) <= 1e9 and abs(y) <= 1e9


FUNCTIONS = {
    "sin": (mp.sin, 1e-15, EVERYWHERE, HUGE_EDGES),
    "cos": (mp.cos, 1e-15, EVERYWHERE, HUGE_EDGES),
    "tan": (mp.tan, 1e-15, EVERYWHERE, HUGE_EDGES),
    "exp": (mp.exp, 1e-15, EVERYWHERE, HUGE_EDGES),
    "log": (mp.log, 1e-15, EVERYWHERE, HUGE_EDGES + [(1 + 1e-10, 1e-12), (0.9999, 0.01)]),
    "sqrt": (mp.sqrt, 1e-15, EVERYWHERE, HUGE_EDGES),
    "asin": (asin_formula, cancelling, box(1.0), edges(1.0) + edges(1e6) + edges(1e150)),
    "acos": (acos_formula, cancelling, box(1.0), edges(1.0) + edges(1e6) + edges(1e150)),
    "atan": (atan_formula, 1e-15, lambda x, y: abs(y) <= 1e15,
             HUGE_EDGES + [(0.0, 1.0 + 1e-12), (1e-12, -1.0), (3.0, -1e15), (-1e300, 1e15)]),
    "sinh": (mp.sinh, 1e-15, EVERYWHERE, HUGE_EDGES),
    "cosh": (mp.cosh, 1e-15, EVERYWHERE, HUGE_EDGES),
    "tanh": (mp.tanh, 1e-15, EVERYWHERE, HUGE_EDGES),
    "asinh": (mp.asinh, 2e-15, EVERYWHERE, HUGE_EDGES),
    "acosh": (mp.acosh, 1e-15, EVERYWHERE, HUGE_EDGES),
    "atanh": (mp.atanh, 1e-15, EVERYWHERE, HUGE_EDGES + [(1.0, 1e-300), (-1.0, -1e-200)]),
    "sec": (mp.sec, 1e-15, EVERYWHERE, HUGE_EDGES),
    "csc": (mp.csc, 1e-15, EVERYWHERE, HUGE_EDGES),
    "cot": (mp.cot, 1e-15, EVERYWHERE, HUGE_EDGES),
    "re": (lambda z: mp.mpc(z.real, 0), 0.0, EVERYWHERE, HUGE_EDGES),
    "im": (lambda z: mp.mpc(z.imag, 0), 0.0, EVERYWHERE, HUGE_EDGES),
    "conj": (mp.conj, 0.0, EVERYWHERE, HUGE_EDGES),
    "arg": (lambda z: mp.mpc(mp.arg(z), 0), 2.3e-16, EVERYWHERE,
            HUGE_EDGES + [(-1.0, -1e-17), (-1e300, -1.0)]),
    "mod": (lambda z: mp.mpc(abs(z), 0), 2.3e-16, EVERYWHERE, HUGE_EDGES),
    "gamma": (mp.gamma, 1e-12, box(1e15),
              edges(1e15) + edges(100.0) + [(458.26, 1780.57), (1704.98, 1e4), (8.5e6, 1e8),
                                             (4872712918833.254, 1e14), (-120.5, 200.0)]),
    "zeta": (zeta_reference, 1e-10, zeta_inside,
             [(-25.0, 1e5), (-25.0, 1e7), (-25.0, 1e10), (-260.5, 1.0), (-19.0, 100.0),
              (-19.0, -100.0), (20.0, 100.0), (20.0, 1e6), (-19.0, 1e6), (-1e15, 3.0),
              (-1e6, 1e6), (25.0, 1e15), (-19.5, 1e15), (-40.0, 40.0), (-240.0, 40.0),
              (-241.0, 41.0), (500.0, 40.0), (501.0, -41.0)]),
    "erf": (mp.erf, 1e-12, erf_inside,
            edges(1e9) + edges(30.0) + [(1.1e6, 1.1e6), (1e9, 1e9 + 1e-7), (22.6, 22.7),
                                        (1e4, 1e4 + 0.035), (3.0, 26.0)]),
    "lambertw": (mp.lambertw, 1e-12, EVERYWHERE, HUGE_EDGES),
}


# Finer regions for the report: where each method of the special functions runs.
def gamma_part(x, y):
    return "parts<=100" if max(abs(x), abs(y)) <= 100 else "dd-stirling"


def zeta_part(x, y):
    if x <= -19:
        return "re<=-19"
    if x >= 20:
        return "re>=20"
    return "strip"


def erf_part(x, y):
    return "2ab<=2048" if 2 * abs(x * y) <= 2048 else "2ab>2048"


PARTS = {"gamma": gamma_part, "zeta": zeta_part, "erf": erf_part}


def random_points(rng, n):
    pts = []
    for k in range(n):
        if k % 2 == 0:
            pts.append((rng.uniform(-BIG, BIG), rng.uniform(-BIG, BIG)))
        else:
            pts.append((rng.choice((1, -1)) * 10 ** rng.uniform(-3, 6),
                        rng.choice((1, -1)) * 10 ** rng.uniform(-3, 6)))
    return pts


def evaluate(cli, name, pts):
    values = []
    for start in range(0, len(pts), 4000):
        args = [cli, "eval", name + "(z)"]
        for x, y in pts[start:start + 4000]:
            args += [repr(x), repr(y)]
        out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
        values += [tuple(float(v) for v in line.split()) for line in out.splitlines()]
    assert len(values) == len(pts)
    return values


def judge(ref, w, mixed):
    """The error of the finite w against ref, or what is wrong with an infinite one."""
    wr, wi = w
    m = abs(ref)
    if math.isinf(wr) or math.isinf(wi):
        # An infinity stands for a value beyond the double range, its infinite parts with the
        # signs of the value's parts (a part that is 0 in the exact phase may be 0).
        if m < 1.7976931348623157e308 / 4:
            return "infinite-for-finite"
        for part, exact in ((wr, ref.real), (wi, ref.imag)):
            if math.isinf(part) and ((part > 0) != (exact > 0) or abs(exact) < m * 1e-10):
                return "phase"
        return 0.0
    if m < 1e-300 and not mixed:
        return 0.0 if math.hypot(wr, wi) < 1e-300 else "nonzero-for-underflow"
    return float(abs(mp.mpc(wr, wi) - ref) / (max(m, 1) if mixed else m))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--points", type=int, default=100000)
    parser.add_argument("--only", default="")
    parser.add_argument("--cli", default="build/cli/chromaplane-cli")
    parser.add_argument("--seed", type=int, default=24)
    args = parser.parse_args()
    names = args.only.split(",") if args.only else list(FUNCTIONS)
    print("%-9s %-20s %8s %10s %6s %6s  %s" % ("function", "region", "points", "max error", "nan",
                                              "inf", "failures"))
    bad = 0
    for name in names:
        reference, tol, inside, edge = FUNCTIONS[name]
        rng = random.Random(args.seed)
        pts = random_points(rng, args.points) + edge
        values = evaluate(args.cli, name, pts)
        stats = {}
        for (x, y), w in zip(pts, values):
            region = "inside" if inside(x, y) else "outside"
            if name in PARTS:
                region += ":" + PARTS[name](x, y)
            s = stats.setdefault(region, {"n": 0, "max": 0.0, "at": None, "nan": 0, "inf": 0,
                                          "fail": []})
            s["n"] += 1
            if math.isnan(w[0]) or math.isnan(w[1]):
                s["nan"] += 1
                if region == "inside":
                    s["fail"].append((x, y, "nan"))
                continue
            try:
                # Parts far from 1 need their digits beside the 30 kept: mpmath does not
                # raise its precision by itself when, say, 1e-300 is added to 0.5.
                span = max(abs(math.log10(abs(v))) for v in (x, y, 1.0) if v != 0.0)
                with mp.workdps(30 + int(span)):
                    ref = reference(mp.mpc(x, y))
            except (ValueError, ZeroDivisionError):
                continue
            if math.isinf(w[0]) or math.isinf(w[1]):
                s["inf"] += 1
            e = judge(ref, w, name in MIXED)
            if isinstance(e, str):
                s["fail"].append((x, y, e))
            else:
                if e > s["max"]:
                    s["max"], s["at"] = e, (x, y)
                if e > (tol(x, y) if callable(tol) else tol):
                    s["fail"].append((x, y, "%.2g" % e))
        for region, s in sorted(stats.items()):
            bad += len(s["fail"])
            print("%-9s %-20s %8d %10.2g %6d %6d  %d%s" % (
                name, region, s["n"], s["max"], s["nan"], s["inf"], len(s["fail"]),
                "" if not s["fail"] else "  e.g. " + "; ".join(
                    "(%r, %r): %s" % f for f in s["fail"][:3])))
            if s["at"]:
                print("%-9s %-20s worst at (%r, %r)" % ("", "", s["at"][0], s["at"][1]))
        sys.stdout.flush()
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
