#!/usr/bin/python3
"""Reference values for the numerics tests, computed with numpy and scipy.

Run from anywhere: writes fixtures/numerics_reference.json next to this script.
The inputs are generated here too, so the fixture is self-contained.
"""
import json
import os
from fractions import Fraction

import numpy as np
from scipy.integrate import trapezoid
from scipy.optimize import curve_fit
from scipy.signal import savgol_filter

rng = np.random.default_rng(20261212)
ref = {}

# Dense linear solve: a well-conditioned 6x6 system with two right-hand sides.
A = rng.uniform(-1.0, 1.0, (6, 6)) + 3.0 * np.eye(6)
A[[0, 3]] = A[[3, 0]]  # pivoting has to move rows
B = rng.uniform(-5.0, 5.0, (6, 2))
ref["linsolve"] = {"A": A.tolist(), "B": B.tolist(), "X": np.linalg.solve(A, B).tolist()}

# Savitzky-Golay, the ends by polynomial fits to the first/last window.
# scipy builds its weights from raw positions -w..w, which loses accuracy at high
# orders (about 4e-7 of the amplitude at order 10 on 21 points), so the exact
# projection is computed in rational arithmetic as well; "scipy_accurate" marks
# the cases where scipy itself agrees with it within 5e-9 of the amplitude.
def exact_projection(N, order):
    k = order + 1
    A = [[Fraction(i) ** j for j in range(k)] for i in range(N)]
    G = [[sum(A[r][a] * A[r][b] for r in range(N)) for b in range(k)] for a in range(k)]
    R = [[A[r][a] for r in range(N)] for a in range(k)]
    for c in range(k):  # Gauss-Jordan on the normal equations, exact
        piv = next(r for r in range(c, k) if G[r][c] != 0)
        G[c], G[piv] = G[piv], G[c]
        R[c], R[piv] = R[piv], R[c]
        inv = 1 / G[c][c]
        G[c] = [v * inv for v in G[c]]
        R[c] = [v * inv for v in R[c]]
        for r in range(k):
            if r != c and G[r][c] != 0:
                f = G[r][c]
                G[r] = [a - f * b for a, b in zip(G[r], G[c])]
                R[r] = [a - f * b for a, b in zip(R[r], R[c])]
    return [[sum(A[i][a] * R[a][j] for a in range(k)) for j in range(N)] for i in range(N)]


def exact_savgol(y, w, order):
    N = 2 * w + 1
    H = exact_projection(N, order)
    yf = [Fraction(v) for v in y]
    n = len(y)
    out = [0.0] * n
    dot = lambda row, seg: float(sum(a * b for a, b in zip(row, seg)))
    for i in range(w):
        out[i] = dot(H[i], yf[:N])
        out[n - 1 - i] = dot(H[N - 1 - i], yf[n - N:])
    for i in range(n - N + 1):
        out[w + i] = dot(H[w], yf[i:i + N])
    return out


n = 160
t = np.arange(n)
sig = 50.0 + np.sin(t * 0.13) + 0.4 * np.sin(t * 0.71) + rng.normal(0.0, 0.2, n)
amp = np.abs(sig).max()
sg = {"signal": sig.tolist(), "cases": []}
for w, order in [(10, o) for o in range(1, 11)] + [(50, 2), (50, 4)]:
    sp = savgol_filter(sig, 2 * w + 1, order, mode="interp")
    ex = np.array(exact_savgol(sig, w, order))
    sg["cases"].append({"w": w, "order": order, "y": ex.tolist(), "scipy": sp.tolist(),
                        "scipy_accurate": bool(np.abs(sp - ex).max() <= 5e-9 * amp)})
ref["savgol"] = sg

# Polynomial least squares.
px = np.linspace(0.5, 3.0, 15)
py = 1.5 - 2.0 * px + 0.7 * px ** 2 - 0.2 * px ** 3 + rng.normal(0.0, 0.05, px.size)
pc = np.polyfit(px, py, 3)[::-1]
prms = np.sqrt(np.mean((py - np.polynomial.polynomial.polyval(px, pc)) ** 2))
ref["polyfit"] = {"x": px.tolist(), "y": py.tolist(), "degree": 3, "coeffs": pc.tolist(),
                  "rms": float(prms)}

# Autocorrelation: lag sums of the mean-removed series over their lag-0 sum.
ax = rng.normal(0.0, 1.0, 60).cumsum()
d = ax - ax.mean()
full = np.correlate(d, d, mode="full")[d.size - 1:]
ref["autocorrelation"] = {"x": ax.tolist(), "maxLag": 25, "r": (full[:26] / full[0]).tolist()}


def hann(x):
    L = x[-1] - x[0]
    return (1.0 + np.cos(np.pi * (x - x[0]) / L)) / 2.0


# Fourier transform on an uneven grid.
fx = np.sort(np.concatenate(([0.0, 10.0], rng.uniform(0.0, 10.0, 198))))
fy = np.exp(-0.5 * fx) * np.cos(2.0 * fx) + 0.1
fk = np.linspace(0.0, 6.0, 13)
four = {"x": fx.tolist(), "y": fy.tolist(), "k": fk.tolist()}
for name, w in (("none", np.ones_like(fx)), ("hann", hann(fx))):
    f = w * fy
    ic = np.array([trapezoid(f * np.cos(k * fx), fx) for k in fk])
    is_ = np.array([trapezoid(f * np.sin(k * fx), fx) for k in fk])
    four[name] = {"cosine": (2 * ic).tolist(), "sine": (2 * is_).tolist(),
                  "power": (ic ** 2 + is_ ** 2).tolist()}
ref["fourier"] = four

# Structure factor of a smooth g(r).
sr = np.linspace(0.0, 8.0, 401)
sgr = 1.0 + np.exp(-((sr - 1.5) ** 2) * 4.0) * 1.5 - np.exp(-sr * 2.0)
sq = np.linspace(0.0, 12.0, 25)
rho = 0.8
sf = {"r": sr.tolist(), "g": sgr.tolist(), "q": sq.tolist(), "rho": rho}
for name, w in (("none", np.ones_like(sr)), ("hann", hann(sr))):
    h = w * (sgr - 1.0) * sr ** 2
    sf[name] = [float(1.0 + 4.0 * np.pi * rho * trapezoid(h * np.sinc(q * sr / np.pi), sr))
                for q in sq]
ref["structure"] = sf

# Nonlinear fits of a*exp(-b*x)+c, unweighted and weighted (zero weights drop points).
cx = np.linspace(0.0, 5.0, 40)
cy = 2.5 * np.exp(-0.7 * cx) + 0.3 + rng.normal(0.0, 0.02, cx.size)
cw = rng.uniform(0.5, 2.0, cx.size)
cw[::7] = 0.0


def model(x, a, b, c):
    return a * np.exp(-b * x) + c


p_un, _ = curve_fit(model, cx, cy, p0=(1.0, 1.0, 0.0), xtol=1e-14, ftol=1e-14, gtol=1e-14)
keep = cw > 0
p_w, _ = curve_fit(model, cx[keep], cy[keep], p0=(1.0, 1.0, 0.0), sigma=1.0 / np.sqrt(cw[keep]),
                   xtol=1e-14, ftol=1e-14, gtol=1e-14)
ref["customfit"] = {
    "x": cx.tolist(), "y": cy.tolist(), "weights": cw.tolist(),
    "unweighted": {"params": p_un.tolist(),
                   "rms": float(np.sqrt(np.mean((model(cx, *p_un) - cy) ** 2)))},
    "weighted": {"params": p_w.tolist(),
                 "rms": float(np.sqrt(np.mean((model(cx, *p_w) - cy) ** 2)))},
}

# Fits far from x = 0, where raw powers make the normal equations useless: numpy's
# least squares scales the columns first. Deterministic inputs, no draws from rng.
def polyfit_case(x, y, degree):
    c = np.polyfit(x, y, degree)[::-1]
    fitted = np.polynomial.polynomial.polyval(x, c)
    return {"x": x.tolist(), "y": y.tolist(), "degree": degree, "coeffs": c.tolist(),
            "fitted": fitted.tolist(), "rms": float(np.sqrt(np.mean((y - fitted) ** 2)))}


far = {}
fx = np.arange(100.0, 106.0)
far["degree5_x100"] = polyfit_case(fx, 3.0 * np.sin(fx) + 0.1 * fx, 5)
fx = np.linspace(10000.0, 10100.0, 21)
u = fx - 10050.0
far["cubic_x10000"] = polyfit_case(fx, 2.0 - 0.5 * u + 3e-3 * u ** 2 + 1e-4 * u ** 3, 3)
ref["polyfit_far"] = far

# Third-order Birch-Murnaghan energies over +-1% of V0: exactly a cubic in V^(-2/3).
V0, E0, B0, B0p = 16.0, -3.5, 0.6, 4.2
bv = np.linspace(0.99 * V0, 1.01 * V0, 11)
eta = (V0 / bv) ** (2.0 / 3.0) - 1.0
be = E0 + 9.0 * V0 * B0 / 16.0 * (eta ** 3 * B0p + eta ** 2 * (6.0 - 4.0 * (V0 / bv) ** (2.0 / 3.0)))
bt = bv ** (-2.0 / 3.0)
bc = np.polyfit(bt, be, 3)[::-1]
ref["birch_murnaghan_narrow"] = {"V": bv.tolist(), "E": be.tolist(), "coeffs": bc.tolist(),
                                 "vol0": V0, "energy0": E0, "bulk0": B0, "bulk0Prime": B0p}

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "numerics_reference.json")
with open(out, "w") as fh:
    json.dump(ref, fh, indent=1)
    fh.write("\n")
