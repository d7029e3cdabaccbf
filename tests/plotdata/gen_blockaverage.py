#!/usr/bin/python3
"""Writes fixtures/blocks_random.dat, a block file of random values, and
fixtures/blocks_random_ref.txt, numpy's mean, standard deviation (ddof=1),
standard error and min/max distances per column and row over all blocks."""
import os
import numpy as np

rng = np.random.default_rng(20260902)
nblocks, nrows, nvals = 7, 5, 3
data = rng.normal(loc=[1.0, -40.0, 1e5], scale=[0.5, 3.0, 2e3], size=(nblocks, nrows, nvals))
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
with open(os.path.join(here, "blocks_random.dat"), "w") as f:
    f.write("# Time-averaged data for fix rnd\n# TimeStep Number-of-rows\n# Row a b c\n")
    for b in range(nblocks):
        f.write(f"{100 * (b + 1)} {nrows}\n")
        for r in range(nrows):
            f.write(f"{r + 1} " + " ".join(repr(float(v)) for v in data[b, r]) + "\n")
mean = data.mean(axis=0)
std = data.std(axis=0, ddof=1)
sem = std / np.sqrt(nblocks)
up = data.max(axis=0) - mean
down = mean - data.min(axis=0)
with open(os.path.join(here, "blocks_random_ref.txt"), "w") as f:
    f.write("# column row mean std sem up down (columns after Row, from 1)\n")
    for c in range(nvals):
        for r in range(nrows):
            f.write(f"{c + 1} {r} {mean[r, c]!r} {std[r, c]!r} {sem[r, c]!r} {up[r, c]!r} {down[r, c]!r}\n")
