#!/usr/bin/env python3
"""Writes the input files of the cross-program agreement cases.

One 2D model, a vertical contact of 10 ohm-m (left) against 1000 ohm-m
(right) at y = 0 with a 1 ohm-m block in the resistive side, is written
for both programs on the same cell boundaries:

  vqn2di  <case>/vqn2di/: cross.mod, cross_tm.dat, cross_te.dat,
          cross_tip.dat (the tipper file of a run with --tipper) and
          vqn2di_params (maxit = 0: the iteration file cross_000.rit holds
          the computed responses of the starting model at every site and
          period; the data values only mark where responses are wanted);
  kf2d    <case>/kf2d/in2dmt (NEXEC = 1, both modes: the listing ot2dmt
          holds the computed responses of every receiver and frequency).

vqn2di puts a site at the centre of its column, at the surface; kf2d puts
a receiver on a node column, at the surface.  Every site column of the
vqn2di grid is therefore split into two element columns in the kf2d mesh,
and the kf2d receiver sits on the node between them.  All other cell
boundaries are the same in both.

Cases: `cross_coarse` (refine = 1) and `cross_fine` (refine = 2: every
row and every core column split in two, every site column in three so
that the site stays at a column centre; the padding starts at the finer
width).

Usage: make_cross_decks.py [OUTPUT_DIR]  (default: this script's folder;
writes OUTPUT_DIR/cross_coarse and OUTPUT_DIR/cross_fine).
"""
import math
import os
import sys

# Sites (m from the contact), block and core extent.
SITES = [-8100.0, -3000.0, -1200.0, -450.0, 450.0, 1200.0, 2700.0, 6000.0, 10800.0]
SITE_WIDTH = 600.0          # width of a site column at refine = 1
CORE_MAX = 900.0            # widest core column at refine = 1
CORE = (-10200.0, 12900.0)  # core extent
CONTACT = 0.0
BLOCK_Y = (4200.0, 7800.0)
BLOCK_Z = (1000.0, 4000.0)
PAD_GROWTH = 1.5
PAD_WIDTH = 300000.0        # padding on each side
PERIODS = [1.0, 10.0, 100.0]  # seconds (kf2d: 1, 0.1, 0.01 Hz)

RHO_LEFT, RHO_RIGHT, RHO_BLOCK = 10.0, 1000.0, 1.0


def columns(refine):
    """Column widths left to right, the y of the left edge and the column
    (1-based) of each site."""
    hard = {CORE[0], CORE[1], CONTACT, BLOCK_Y[0], BLOCK_Y[1]}
    for s in SITES:
        hard.update({s - 0.5 * SITE_WIDTH, s + 0.5 * SITE_WIDTH})
    hard = sorted(hard)
    core, y = [], hard[0]
    for a, b in zip(hard, hard[1:]):
        n = math.ceil((b - a) / CORE_MAX - 1e-9)
        for _ in range(n):
            w = (b - a) / n
            # A site column is split into an odd number of parts, so that
            # the site stays at the centre of a column.
            site = any(abs(y + 0.5 * w - s) < 1e-6 for s in SITES)
            parts = refine + 1 if site and refine % 2 == 0 else refine
            core += [w / parts] * parts
            y += w
    pad, w, total = [], CORE_MAX / refine, 0.0
    while total < PAD_WIDTH:
        w *= PAD_GROWTH
        pad.append(w)
        total += w
    dy = pad[::-1] + core + pad
    left = CORE[0] - sum(pad)
    mid = centres(dy, left)
    site_cols = []
    for s in SITES:
        i = min(range(len(dy)), key=lambda c: abs(mid[c] - s))
        assert abs(mid[i] - s) < 1e-6, (s, mid[i])
        site_cols.append(i + 1)
    return dy, left, site_cols


def centres(widths, left):
    """Centres of cells of the given widths, the first starting at `left`."""
    out, y = [], left
    for w in widths:
        out.append(y + 0.5 * w)
        y += w
    return out


def rows(refine):
    """Row thicknesses from the surface down; the last is the basement."""
    base = [100.0, 150.0, 200.0, 250.0, 300.0] + [500.0] * 6
    h, depth = 600.0, sum(base)
    while depth < 400000.0:
        base.append(h)
        depth += h
        h *= 1.3
    dz = [t / refine for t in base for _ in range(refine)]
    return dz + [dz[-1]]  # basement row (its thickness matters to kf2d only)


def rho_at(y, z):
    if BLOCK_Y[0] < y < BLOCK_Y[1] and BLOCK_Z[0] < z < BLOCK_Z[1]:
        return RHO_BLOCK
    return RHO_LEFT if y < CONTACT else RHO_RIGHT


def model(dy, left, dz):
    """rho[j][i] from the cell centres."""
    ys = centres(dy, left)
    return [[rho_at(y, z) for y in ys] for z in centres(dz, 0.0)]


def num(x):
    return "%.7g" % x


def lines_of(values, per_line=10):
    return [" ".join(values[i:i + per_line]) for i in range(0, len(values), per_line)]


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_vqn2di(out, dy, dz, rho, site_cols):
    blocks = {RHO_LEFT: 0, RHO_RIGHT: 1, RHO_BLOCK: 2}
    table = [RHO_LEFT, RHO_RIGHT, RHO_BLOCK] + [100.0] * 15
    lines = ["%d %d" % (len(dy), len(dz))]
    lines += lines_of([num(d) for d in dy])
    lines += lines_of([num(d) for d in dz])
    lines.append("0")
    for row in rho:
        lines += lines_of([str(blocks[r]) for r in row], 40)
    lines += lines_of([num(r) for r in table])
    lines += ["cross-program agreement model", "contact 10 / 1000 ohm-m, block 1 ohm-m", "-"]
    lines += lines_of(["1"] * len(dy), 40)
    write(os.path.join(out, "cross.mod"), lines)
    # Data files: every site at every period.  The values only mark where
    # responses are wanted; maxit = 0 computes the starting model's.
    data = ["%d" % len(site_cols)]
    for _ in site_cols:
        data.append("%d 1.0" % len(PERIODS))
        data += ["%s (100.,-45.) 0.05 0.025" % num(t) for t in PERIODS]
    write(os.path.join(out, "cross_tm.dat"), data)
    write(os.path.join(out, "cross_te.dat"), data)
    tipper = ["%d" % len(site_cols)]
    for c in site_cols:
        tipper.append("%d %d" % (c, len(PERIODS)))
        tipper += ["%s (0.,0.) 0.02 0.02" % num(t) for t in PERIODS]
    write(os.path.join(out, "cross_tip.dat"), tipper)
    params = ["b", "cross.mod", "0", "cross_tm.dat", "cross_te.dat",
              "1.0", "1.0", "1.0", "5.", "5.", "n", "l"]
    params += [str(c) for c in site_cols] * 2  # TM then TE station mapping
    write(os.path.join(out, "vqn2di_params"), params)


def write_kf2d(out, dy, left, dz, rho, site_cols, refine):
    codes = {RHO_LEFT: "1", RHO_RIGHT: "2", RHO_BLOCK: "3"}
    # Element columns: the vqn2di columns with every site column halved; the
    # receiver is the node between the two halves.
    split = set(site_cols)
    kdy, col_of, rec, node = [], [], [], 1
    for i, d in enumerate(dy, start=1):
        parts = 2 if i in split else 1
        kdy += [d / parts] * parts
        col_of += [i] * parts
        if i in split:
            rec.append(node + 1)
        node += parts
    # NREF: the node column of the contact, so that Y is measured from it.
    ynode = [left]
    for d in kdy:
        ynode.append(ynode[-1] + d)
    nref = min(range(len(ynode)), key=lambda n: abs(ynode[n] - CONTACT)) + 1
    assert abs(ynode[nref - 1] - CONTACT) < 1e-6
    title = "CROSS-PROGRAM AGREEMENT: CONTACT 10/1000 OHM-M, 1 OHM-M BLOCK, REFINE %d" % refine
    lines = [title[:80]]
    lines.append("1 %d %d 3 %d 1" % (len(kdy) + 1, len(dz) + 1, len(PERIODS)))
    lines.append("10. 1000. 1.")
    lines.append(" ".join(num(1.0 / t) for t in PERIODS))
    lines += lines_of([num(d / 1000.0) for d in kdy])
    lines += lines_of([num(d / 1000.0) for d in dz])
    lines.append(" ".join(str(v) for v in [len(rec)] + rec + [nref]))
    for row in rho:
        lines += ["".join(codes[row[c - 1]] for c in col_of)] * 4
    write(os.path.join(out, "in2dmt"), lines)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, refine in (("cross_coarse", 1), ("cross_fine", 2)):
        dy, left, site_cols = columns(refine)
        dz = rows(refine)
        rho = model(dy, left, dz)
        for program in ("kf2d", "vqn2di"):
            os.makedirs(os.path.join(top, name, program), exist_ok=True)
        write_vqn2di(os.path.join(top, name, "vqn2di"), dy, dz, rho, site_cols)
        write_kf2d(os.path.join(top, name, "kf2d"), dy, left, dz, rho, site_cols, refine)
        print("%s: vqn2di %d columns x %d rows, kf2d %d x %d nodes"
              % (name, len(dy), len(dz), len(dy) + len(site_cols) + 1, len(dz) + 1))


if __name__ == "__main__":
    main()
